/*
 * Turns two GLSL sources into one linked program whose GL handle the returned object owns. Each
 * stage is compiled first, then both are linked; a failure at any step deletes the GL objects made
 * so far and leaves its log in the caller's error string.
 */
#include "render/shader_program.h"

#include <vector>

namespace render {
namespace {

std::string ShaderLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // GL's length counts the terminating null and is 0 when there is no log; keeping at least one
  // zeroed char makes the result an empty string then.
  std::vector<char> text(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
  glGetShaderInfoLog(shader, static_cast<GLsizei>(text.size()), nullptr, text.data());
  return text.data();
}

std::string ProgramLog(GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  std::vector<char> text(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
  glGetProgramInfoLog(program, static_cast<GLsizei>(text.size()), nullptr, text.data());
  return text.data();
}

// Returns 0 on failure, which is never the name of a real shader, so Build can test the handle
// alone.
GLuint Compile(GLenum stage, const char* source, std::string& error) {
  const GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    error = std::string(stage == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + ShaderLog(shader);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

std::unique_ptr<ShaderProgram> ShaderProgram::Build(const char* vertexSource, const char* fragmentSource,
                                                    std::string& error) {
  const GLuint vertex = Compile(GL_VERTEX_SHADER, vertexSource, error);
  if (!vertex) return nullptr;
  const GLuint fragment = Compile(GL_FRAGMENT_SHADER, fragmentSource, error);
  if (!fragment) {
    glDeleteShader(vertex);
    return nullptr;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  glDeleteShader(vertex);  // flagged only: freed with the program
  glDeleteShader(fragment);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    error = "link: " + ProgramLog(program);
    // Also frees both shaders, which were flagged for deletion while still attached.
    glDeleteProgram(program);
    return nullptr;
  }
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<ShaderProgram>(new ShaderProgram(program));
}

void ShaderProgram::BindUniformBlock(const char* name, GLuint binding) const {
  const GLuint index = glGetUniformBlockIndex(program_, name);
  // Passing GL_INVALID_INDEX on would raise a GL error.
  if (index != GL_INVALID_INDEX) glUniformBlockBinding(program_, index, binding);
}

ShaderProgram::~ShaderProgram() { glDeleteProgram(program_); }

}  // namespace render
