/*
 * Turns a run into the JSON body sent to the leaderboard and back again, and holds the text checks
 * and encodings that go with it. The replay's bytes travel as base64 inside a flat object;
 * decoding undoes this in stages and gives either a whole run or none, with the reason in words.
 * The functions share no changing state and may be called in any order. Only the place digests
 * depend on something outside their arguments, the files of a folder.
 */
#include "net/board/board_wire.h"

#include <openssl/evp.h>

#include <array>
#include <cmath>
#include <optional>
#include <iterator>
#include <nlohmann/json.hpp>

#include "app/utf8_text.h"
#include "content/place_loader.h"
#include "platform/io/saved_file.h"

namespace board {

namespace {

using nlohmann::json;

// A run body is flat: anything nested deeper is refused before the parser builds it.
constexpr int kMaxDepth = 8;

// Counts open brackets in one pass without recursion, so the depth of the input costs no stack.
// Eight open levels pass and the ninth is refused. Whether the brackets match is left to the
// parser.
bool TooDeep(std::string_view body) {
  int depth = 0;
  bool inString = false, escaped = false;
  for (const char c : body) {
    if (inString) {
      // The character after a backslash is skipped unread, so an escaped quote does not end the
      // text and brackets inside a text are not counted.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') inString = true;
    if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return true;
    }
    if (c == ']' || c == '}') --depth;
  }
  return false;
}

// On failure `out` keeps its value and `error` names the field.
bool TextField(const json& body, const char* name, std::string& out, std::string& error) {
  const auto it = body.find(name);
  if (it == body.end() || !it->is_string()) {
    error = std::string("\"") + name + "\" is missing or not a text";
    return false;
  }
  out = it->get<std::string>();
  return true;
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives -1 for whatever is outside the alphabet, '=' included; the decoder handles padding before
// it asks here.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

// Keeps the two models' times on separate boards. Any model other than "realistic" gets the plain
// key, an unknown one too, so KnownModel has to be asked separately.
std::string ModelTrackKey(const std::string& raceKey, std::string_view model) {
  return model == "realistic" ? raceKey + "_realistic" : raceKey;
}

bool KnownModel(std::string_view model) { return model == "arcade" || model == "realistic"; }

std::string EncodeRunUpload(const RunUpload& run) {
  const json body{{"pilot", run.pilot},          {"secret", run.secret},
                  {"track", run.track},          {"model", run.model},
                  {"place", run.place},          {"placeDigest", run.placeDigest},
                  {"hundredths", run.hundredths}, {"replay", Base64Encode(run.replay)}};
  // The JSON library throws here on text that is not UTF-8, so the text fields must be valid by
  // now. The replay is plain ASCII once in base64.
  return body.dump();
}

// Checks the form only: field types, the time's range and the base64. The pilot name, secret and
// model still have to go through PilotNameProblem, SecretProblem and KnownModel.
std::optional<RunUpload> DecodeRunUpload(std::string_view body, std::string& error) {
  if (TooDeep(body)) {
    error = "the body is nested too deeply to be a run";
    return std::nullopt;
  }
  // The last argument turns exceptions off: broken JSON comes back as a discarded value, tested
  // next.
  const json parsed = json::parse(body, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    error = "the body is not a JSON object";
    return std::nullopt;
  }
  RunUpload run;
  std::string replay;
  // Stops at the first bad field, so `error` speaks of that one alone.
  if (!TextField(parsed, "pilot", run.pilot, error) || !TextField(parsed, "secret", run.secret, error) ||
      !TextField(parsed, "track", run.track, error) || !TextField(parsed, "model", run.model, error) ||
      !TextField(parsed, "place", run.place, error) || !TextField(parsed, "placeDigest", run.placeDigest, error) ||
      !TextField(parsed, "replay", replay, error)) {
    return std::nullopt;
  }
  const auto hundredths = parsed.find("hundredths");
  // Accepts 1 to 599999, the latter being "99:59:99", the longest time the timer text can hold. A
  // number with a fraction part, even 100.0, is not an integer to the parser. One too large for a
  // signed 64-bit value turns negative in the conversion and is refused as well.
  if (hundredths == parsed.end() || !hundredths->is_number_integer() || hundredths->get<std::int64_t>() <= 0 ||
      hundredths->get<std::int64_t>() >= 600000) {
    error = "\"hundredths\" is missing or not a race time (a whole number of hundredths, under 100 minutes)";
    return std::nullopt;
  }
  run.hundredths = hundredths->get<std::int64_t>();
  std::optional<std::vector<std::uint8_t>> bytes = Base64Decode(replay);
  if (!bytes) {
    error = "\"replay\" is not base64";
    return std::nullopt;
  }
  run.replay = std::move(*bytes);
  return run;
}

std::optional<std::int64_t> HundredthsOfTimerText(std::string_view text) {
  // "mm:ss:cc", as the race's timer writes it.
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return std::nullopt;
  // The parts start at 0, 3 and 6. "01:15:43" gives (1 * 60 + 15) * 100 + 43 = 7543.
  std::int64_t parts[3] = {0, 0, 0};
  for (int p = 0; p < 3; ++p) {
    const char a = text[p * 3], b = text[p * 3 + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return std::nullopt;
    parts[p] = (a - '0') * 10 + (b - '0');
  }
  // Only seconds need a bound: minutes may run to 99, and two digits cannot exceed 99 hundredths.
  if (parts[1] > 59) return std::nullopt;
  return (parts[0] * 60 + parts[1]) * 100 + parts[2];
}

// The buffer fits the largest digest OpenSSL has; `length` says how much was filled, 32 bytes for
// SHA-256, hence 64 lowercase digits. The high half of each byte comes first.
std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

std::map<std::string, std::string> PlaceDigests(const std::filesystem::path& folder) {
  std::map<std::string, std::string> digests;
  std::error_code failed;
  // With the error code given, a folder that cannot be opened yields an empty map instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, failed)) {
    if (entry.path().extension() != ".json") continue;
    // Read as the game reads them: a regular file within the place files' bound.
    std::string why;
    const std::optional<platform::SavedFile::Bytes> bytes =
        platform::SavedFile::Read(entry.path(), content::kMaxPlaceFileBytes, why);
    if (!bytes) continue;
    const std::string text(bytes->begin(), bytes->end());
    const json place = json::parse(text, nullptr, false);
    if (place.is_discarded() || !place.is_object() || !place.contains("name") || !place["name"].is_string()) continue;
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    // The key is the name inside the file, not the file's own name; of two files with the same
    // name, the one listed later wins. The digest covers the bytes as read, so even a change of
    // blanks alters it.
    digests[place["name"].get<std::string>()] = Sha256Hex({data, text.size()});
  }
  return digests;
}

// Packs three bytes into 24 bits and writes them as four 6-bit characters, with '=' for those that
// have no byte behind them. The single byte 0x4D becomes 0x4D0000, whose first two groups are 19
// and 16: "TQ==".
std::string Base64Encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                            (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += kBase64[(n >> 18) & 63];
    out += kBase64[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kBase64[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kBase64[n & 63] : '=';
  }
  return out;
}

// Strict: the length must be a multiple of four, and line breaks or blanks are refused. Empty text
// is valid and gives no bytes.
std::optional<std::vector<std::uint8_t>> Base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // Padding counts only in the last two places of the last group; elsewhere '=' falls through
      // to Base64Value and is refused.
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++padding;
        continue;
      }
      if (padding > 0) return std::nullopt;  // a character after the padding
      v[k] = Base64Value(c);
      if (v[k] < 0) return std::nullopt;
    }
    const std::uint32_t n = (static_cast<std::uint32_t>(v[0]) << 18) | (static_cast<std::uint32_t>(v[1]) << 12) |
                            (static_cast<std::uint32_t>(v[2]) << 6) | static_cast<std::uint32_t>(v[3]);
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    // Each '=' stands for one byte less: "TQ==" yields one byte, a single '=' two.
    if (padding < 2) out.push_back(static_cast<std::uint8_t>((n >> 8) & 255));
    if (padding < 1) out.push_back(static_cast<std::uint8_t>(n & 255));
  }
  return out;
}

std::string PilotNameProblem(std::string_view name) {
  // Comes first because the loop steps by character length, which needs well-formed text.
  if (app::utf8::FirstInvalidByte(name)) return "the pilot name is not UTF-8";
  std::size_t characters = 0;
  for (std::size_t at = 0; at < name.size(); at += app::utf8::CharacterLength(name, at)) {
    const auto c = static_cast<unsigned char>(name[at]);
    // C0 controls and DEL; C1 controls are U+0080..U+009F, written 0xC2 0x80..0x9F.
    if (c < 0x20 || c == 0x7F) return "the pilot name holds a control character";
    // In valid UTF-8 the byte after 0xC2 is at least 0x80, so the upper bound is enough.
    if (c == 0xC2 && at + 1 < name.size() && static_cast<unsigned char>(name[at + 1]) <= 0x9F) {
      return "the pilot name holds a control character";
    }
    ++characters;
  }
  if (characters < 2 || characters > 24) return "the pilot name must have 2 to 24 characters";
  // The count above has already refused an empty name, so there is a first and a last byte to look
  // at.
  if (name.front() == ' ' || name.back() == ' ') return "the pilot name must not begin or end with a blank";
  return {};
}

std::string SecretProblem(std::string_view secret) {
  if (secret.size() < 16 || secret.size() > 128) return "the secret must have 16 to 128 characters";
  for (const char c : secret) {
    // Bytes from 0x80 up fail whether char is signed or not: they are either negative or above
    // 0x7E.
    if (c < 0x21 || c > 0x7E) return "the secret must be printable ASCII without blanks";
  }
  return {};
}

// Works byte by byte, so a blank becomes "%20" and a two-byte character two escapes. A slash
// becomes "%2F" and cannot split the segment.
std::string EncodePathSegment(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    // Unsigned, or a byte from 0x80 up could give a negative index into kHex.
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace board
