// The JSON tokenizer and the forward-walking key lookup of the REST plug-ins.
// The tokenizer is lenient: it checks brackets, strings and escapes, but takes
// any bare word as a primitive and does not insist on commas or colons.
#include "plugins/common/json_tokenizer.h"

#include <cstdlib>
#include <cstring>

namespace plugin_json {

namespace {

// Turns a JSON reply into a flat pool of tokens in text order, each holding offsets into the reply
// and the index of its parent, and answers lookups from that pool. take runs the parse; jsonValue
// then walks forward from a kept cursor, while document, member, element and find follow the
// parent links and leave the cursor alone once the reply is taken. Values are handed out as
// pointers into the reply, ended by a NUL written into it, so the buffer must be writable and stay
// alive while they are used.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

void JsonReader::restart() {
  pos_ = 0;
  toknext_ = 0;
  // -1 means that the next token has no parent.
  toksuper_ = -1;
}

// The next free token of the pool, cleared; null when the pool is full.
JsonToken* JsonReader::allocate(JsonToken* pool) {
  if (toknext_ >= kJsonPoolSize) return nullptr;
  JsonToken* token = &pool[toknext_++];
  // A set start with an end of -1 marks a container still open; closeContainer and the final check
  // of jsonParse rely on that.
  token->start = token->end = -1;
  token->size = 0;
  token->parent = -1;
  return token;
}

// From the opening quote at pos to the closing one, which pos is left on.
int JsonReader::parseString(unsigned length, JsonToken* pool) {
  const unsigned start = pos_;
  for (++pos_; pos_ < length && text_[pos_] != '\0'; ++pos_) {
    const char c = text_[pos_];
    if (c == '"') {
      // Without a pool the string is only checked, and jsonParse just counts it.
      if (!pool) return 0;
      JsonToken* token = allocate(pool);
      if (!token) {
        pos_ = start;
        return kJsonPoolFull;
      }
      token->type = kJsonString;
      // The quotes stay outside the token: for "ab" with its opening quote at 4, start is 5 and
      // end is 7, the closing quote, which a lookup may overwrite with NUL.
      token->start = static_cast<int32_t>(start + 1);
      token->end = static_cast<int32_t>(pos_);
      token->parent = toksuper_;
      return 0;
    }
    // Escapes are checked but not decoded, so the token keeps the backslashes.
    if (c == '\\' && pos_ + 1 < length) {
      ++pos_;
      switch (text_[pos_]) {
        case '"': case '/': case '\\': case 'b': case 'f': case 'n': case 'r': case 't':
          break;
        case 'u':
          ++pos_;
          for (int i = 0; i < 4 && pos_ < length && text_[pos_] != '\0'; ++i, ++pos_) {
            if (!isHexDigit(text_[pos_])) {
              pos_ = start;
              return kJsonInvalid;
            }
          }
          // The digit loop ends one past the last digit; stepping back lets the outer loop's
          // increment land on the next character instead of skipping it, which could be the
          // closing quote.
          --pos_;
          break;
        default:
          pos_ = start;
          return kJsonInvalid;
      }
    }
  }
  pos_ = start;
  return kJsonCutOff;
}

// From the first character at pos to the delimiter; pos is left on the
// character before the delimiter, so that the main loop sees it.
int JsonReader::parsePrimitive(unsigned length, JsonToken* pool) {
  const unsigned start = pos_;
  for (; pos_ < length && text_[pos_] != '\0'; ++pos_) {
    const char c = text_[pos_];
    if (isBlank(c) || c == ',' || c == ']' || c == '}' || c == ':') break;
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u >= 127) {
      pos_ = start;
      return kJsonInvalid;
    }
  }
  if (pool) {
    JsonToken* token = allocate(pool);
    if (!token) {
      pos_ = start;
      return kJsonPoolFull;
    }
    token->type = kJsonPrimitive;
    token->start = static_cast<int32_t>(start);
    token->end = static_cast<int32_t>(pos_);
    token->parent = toksuper_;
  }
  --pos_;
  return 0;
}

// A closing bracket: ends the innermost open container, which must be of its
// kind. A bracket with no open container above the last token is ignored.
int JsonReader::closeContainer(char c, JsonToken* pool) {
  const int32_t type = c == '}' ? kJsonObject : kJsonArray;
  if (toknext_ < 1) return kJsonInvalid;
  // Climbs from the newest token through the parents to the first open one. In {"a":1} that goes
  // from 1 to its key "a" to the object, which gets end 7, one past the bracket.
  JsonToken* token = &pool[toknext_ - 1];
  for (;;) {
    if (token->start != -1 && token->end == -1) {
      if (token->type != type) return kJsonInvalid;
      token->end = static_cast<int32_t>(pos_ + 1);
      // The parent of a nested container is its key, so the comma that follows still has to step
      // up to the outer object.
      toksuper_ = token->parent;
      return 0;
    }
    if (token->parent == -1) return 0;
    token = &pool[token->parent];
  }
}

int JsonReader::jsonParse(unsigned length, JsonToken* pool) {
  int count = 0;
  for (; pos_ < length && text_[pos_] != '\0'; ++pos_) {
    const char c = text_[pos_];
    int result = 0;
    switch (c) {
      case '{':
      case '[': {
        ++count;
        if (!pool) break;
        JsonToken* token = allocate(pool);
        if (!token) return kJsonPoolFull;
        if (toksuper_ != -1) {
          // An object's size thus counts its keys, an array's its elements, and a key's its value.
          pool[toksuper_].size++;
          token->parent = toksuper_;
        }
        token->type = c == '{' ? kJsonObject : kJsonArray;
        token->start = static_cast<int32_t>(pos_);
        toksuper_ = toknext_ - 1;
        break;
      }
      case '}':
      case ']':
        if (pool && (result = closeContainer(c, pool)) < 0) return result;
        break;
      case '"':
        if ((result = parseString(length, pool)) < 0) return result;
        ++count;
        if (toksuper_ != -1 && pool) pool[toksuper_].size++;
        break;
      case ' ': case '\t': case '\r': case '\n':
        break;
      case ':':
        // The key just read becomes the parent of its value; member depends on this link.
        toksuper_ = toknext_ - 1;
        break;
      case ',':
        // After a pair the parent is still the key; go back up to its object, or the next key
        // would hang under the previous one. In an array the parent is the array itself and stays.
        if (pool && toksuper_ != -1 && pool[toksuper_].type != kJsonObject &&
            pool[toksuper_].type != kJsonArray)
          toksuper_ = pool[toksuper_].parent;
        break;
      default:
        if ((result = parsePrimitive(length, pool)) < 0) return result;
        ++count;
        if (toksuper_ != -1 && pool) pool[toksuper_].size++;
        break;
    }
  }
  if (pool) {
    // A container still open at the end of the text means that the reply was cut off.
    for (int i = toknext_ - 1; i >= 0; --i)
      if (pool[i].start != -1 && pool[i].end == -1) return kJsonCutOff;
  }
  return count;
}

void JsonReader::take(char* reply, bool force) {
  text_ = reply;
  walk_ = 0;
  // Otherwise the old tokens are kept and applied to the given buffer, so it must hold the same
  // text. A parse has to come before values are cut out, since it stops at the first NUL.
  if (newReply_ || force) {
    restart();
    count_ = jsonParse(static_cast<unsigned>(std::strlen(reply)), tokens_);
    newReply_ = false;
  }
}

const char* JsonReader::jsonValue(char* reply, const char* name) {
  if (reply) {
    // Read before take, which clears newReply_.
    const bool fresh = newReply_ || !name;
    take(reply, !name);
    if (fresh && count_ < 1) return "";
  }
  if (!name || !text_) return "";
  const size_t length = std::strlen(name);
  // A null reply goes on behind the last hit, a given one starts again from the first token. A
  // miss leaves walk_ where it was.
  int i = walk_;
  while (i < count_ - 1) {
    const JsonToken& key = tokens_[i];
    const JsonToken& value = tokens_[i + 1];
    if (key.type != kJsonString || (value.type != kJsonString && value.type != kJsonPrimitive)) {
      ++i;  // containers, keys of containers, elements: step in
      continue;
    }
    // Only the length of name is compared, so "bid" also matches a key "bidSize"; member compares
    // the whole key.
    if (std::strncmp(text_ + key.start, name, length) == 0) {
      text_[value.end] = '\0';
      walk_ = i + 2;
      return text_ + value.start;
    }
    if (report_ && std::strstr(text_ + key.start, "error")) {
      text_[value.end] = '\0';
      report_(text_ + value.start);
      return "";
    }
    i += 2;
  }
  return "";
}

int JsonReader::document(char* reply) {
  if (!reply) return -1;
  take(reply, false);
  // 0 is the index of the root token, from which member, element and find can start.
  return count_ >= 1 && tokens_[0].parent == -1 ? 0 : -1;
}

int JsonReader::member(int object, const char* name) const {
  if (!valid(object) || tokens_[object].type != kJsonObject || !name) return -1;
  const size_t length = std::strlen(name);
  const int32_t end = tokens_[object].end;
  // Tokens lie in text order, so those that start before the object's end are its contents; the
  // parent test passes over keys of nested objects. The first of duplicate keys wins.
  for (int i = object + 1; i + 1 < count_ && tokens_[i].start < end; ++i) {
    const JsonToken& key = tokens_[i];
    if (key.parent != object || key.type != kJsonString) continue;
    if (static_cast<size_t>(key.end - key.start) == length && std::memcmp(text_ + key.start, name, length) == 0 &&
        tokens_[i + 1].parent == i)
      return i + 1;
  }
  return -1;
}

int JsonReader::element(int array, int index) const {
  if (!valid(array) || tokens_[array].type != kJsonArray || index < 0 || index >= tokens_[array].size) return -1;
  const int32_t end = tokens_[array].end;
  int n = 0;
  // Only direct children are counted: in [[1,2],3] index 1 gives the 3, as 1 and 2 have the inner
  // array as parent.
  for (int i = array + 1; i < count_ && tokens_[i].start < end; ++i)
    if (tokens_[i].parent == array && n++ == index) return i;
  return -1;
}

int JsonReader::find(int token, const char* path) const {
  char step[128];
  while (valid(token) && path && *path) {
    const char* slash = std::strchr(path, '/');
    const size_t length = slash ? static_cast<size_t>(slash - path) : std::strlen(path);
    // An empty step, as in "a//b", or one of 128 characters or more finds nothing. A null or empty
    // path gives the starting token itself.
    if (length == 0 || length >= sizeof step) return -1;
    std::memcpy(step, path, length);
    step[length] = '\0';
    bool digits = true;
    for (size_t k = 0; k < length; ++k) digits = digits && step[k] >= '0' && step[k] <= '9';
    // Digits are an index only in an array; in an object they are a key. With {"a":[5,6]}, "a/1"
    // goes from the object to token 2, the array, then to token 4, the 6.
    token = tokens_[token].type == kJsonArray && digits ? element(token, std::atoi(step)) : member(token, step);
    path = slash ? slash + 1 : nullptr;
  }
  return valid(token) ? token : -1;
}

const char* JsonReader::text(int token) {
  if (!valid(token)) return "";
  const JsonToken& t = tokens_[token];
  if (t.type != kJsonString && t.type != kJsonPrimitive) return "";
  // Overwrites the closing quote or the delimiter after a primitive. The offsets of other tokens
  // don't change, so later lookups still work.
  text_[t.end] = '\0';
  return text_ + t.start;
}

int32_t JsonReader::type(int token) const { return valid(token) ? tokens_[token].type : 0; }

}  // namespace plugin_json
