#pragma once

#include <epoxy/gl.h>

#include <memory>
#include <string>

namespace render {

/// A linked vertex + fragment program. Needs a current GL context for its whole life.
class ShaderProgram {
 public:
  /// Compiles and links; on failure returns null and puts the compiler's log in `error`.
  static std::unique_ptr<ShaderProgram> Build(const char* vertexSource, const char* fragmentSource,
                                              std::string& error);
  ~ShaderProgram();
  ShaderProgram(const ShaderProgram&) = delete;
  ShaderProgram& operator=(const ShaderProgram&) = delete;

  void Use() const { glUseProgram(program_); }
  /// Location of a uniform (-1 when the compiler dropped it; setting -1 is a no-op in GL).
  GLint Uniform(const char* name) const { return glGetUniformLocation(program_, name); }
  /// Reads the uniform block of that name from the buffer bound at `binding` (a block the
  /// compiler dropped is left alone).
  void BindUniformBlock(const char* name, GLuint binding) const;

 private:
  explicit ShaderProgram(GLuint program) : program_(program) {}

  GLuint program_;
};

}  // namespace render
