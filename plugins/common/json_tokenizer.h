// The JSON tokenizer and key lookup of the REST plug-ins. A reply is split
// into a flat pool of tokens without copying or converting anything; the
// lookup then walks forward from token to token, finds the plain value that
// follows a key and hands it out as a NUL-terminated piece of the reply,
// cut in place. Beside that walk in reply order, members of an object and
// elements of an array are found by name and index, whatever the order of
// the keys. Each plug-in compiles this file into itself and keeps one
// JsonReader (with its pool of 9620 tokens) in a module-wide variable: there
// is no allocation, nothing is shared between plug-ins, and nothing here is
// re-entrant.
#pragma once
#include <cstddef>
#include <cstdint>

namespace plugin_json {

// One token: offsets into the text that was tokenized.
struct JsonToken {
  int32_t type;    // kJsonObject, kJsonArray, kJsonString, kJsonPrimitive
  int32_t start;   // first character (after the quote of a string); -1 unset
  int32_t end;     // one past the last character (the closing quote of a
                   // string, the delimiter of a primitive); -1 while open
  int32_t size;    // direct children: keys of an object, 1 for a key,
                   // elements of an array
  int32_t parent;  // index of the enclosing token, -1 at top level
};
static_assert(sizeof(JsonToken) == 20, "JsonToken is five 32-bit integers");
static_assert(offsetof(JsonToken, type) == 0, "type");
static_assert(offsetof(JsonToken, start) == 4, "start");
static_assert(offsetof(JsonToken, end) == 8, "end");
static_assert(offsetof(JsonToken, size) == 12, "size");
static_assert(offsetof(JsonToken, parent) == 16, "parent");

inline constexpr int32_t kJsonObject = 1;
inline constexpr int32_t kJsonArray = 2;
inline constexpr int32_t kJsonString = 3;
inline constexpr int32_t kJsonPrimitive = 4;

// Tokens in the pool; 9619 is the highest index handed out.
inline constexpr int kJsonPoolSize = 9620;

// Results of jsonParse besides a count.
inline constexpr int kJsonPoolFull = -1;
inline constexpr int kJsonInvalid = -2;
inline constexpr int kJsonCutOff = -3;

class JsonReader {
 public:
  // Called by jsonValue for the value of a key that did not match when the
  // reply from that key on contains "error" (the value is cut in place
  // first); null: no such branch.
  using ErrorReport = void (*)(const char* value);

  explicit JsonReader(ErrorReport report = nullptr) : report_(report) {}
  JsonReader(const JsonReader&) = delete;
  JsonReader& operator=(const JsonReader&) = delete;

  // The text that jsonParse reads; jsonValue sets it to its reply.
  void setText(char* text) { text_ = text; }
  // pos 0, toknext 0, toksuper -1: the state before a new text.
  void restart();
  // Tokenizes the first length characters of the text from the current
  // state. pool null: only counts. Returns the tokens added, or
  // kJsonPoolFull, kJsonInvalid, kJsonCutOff.
  int jsonParse(unsigned length, JsonToken* pool);

  // The value of the next key that begins with name. A non-null reply starts
  // at its first token and, after setNewReply or with a null name,
  // tokenizes it afresh; a null reply continues behind the previous hit.
  // Always a valid text; "" when not found (and for a null name).
  const char* jsonValue(char* reply, const char* name);

  // Marks the reply buffer as holding a new reply: the next lookup with it
  // tokenizes.
  void setNewReply() { newReply_ = true; }

  // Lookups by structure, in whatever order the keys stand. Tokens are named
  // by their index in the pool; -1 is "none" and every call takes it.
  //
  // The top-level token of reply (tokenized as by jsonValue: after
  // setNewReply, else the tokens of the last reply stand); -1 when the text
  // is not complete JSON (cut off, invalid, too many tokens, empty).
  int document(char* reply);
  // The value of the member of the object token whose key is exactly name;
  // -1 when there is none (or the token is not an object).
  int member(int object, const char* name) const;
  // Element index (from 0) of the array token; -1 when there is none.
  int element(int array, int index) const;
  // Follows a path of member names and array indexes separated by '/'
  // ("orderFillTransaction/tradeOpened/price", "prices/0/bids/0/price");
  // -1 when a step is missing.
  int find(int token, const char* path) const;
  // The text of a string or primitive token, cut in place like jsonValue's
  // values; "" for a container or -1.
  const char* text(int token);
  // The type of a token (kJsonObject ...), 0 for -1.
  int32_t type(int token) const;

  JsonToken* pool() { return tokens_; }
  // The token count of the last tokenizing by jsonValue (negative: failed).
  int count() const { return count_; }

 private:
  JsonToken* allocate(JsonToken* pool);
  int parseString(unsigned length, JsonToken* pool);
  int parsePrimitive(unsigned length, JsonToken* pool);
  int closeContainer(char c, JsonToken* pool);
  // Starts reading reply: tokenizes it when it is new or when forced.
  void take(char* reply, bool force);
  bool valid(int token) const { return token >= 0 && token < count_; }

  ErrorReport report_;
  char* text_ = nullptr;
  unsigned pos_ = 0;
  int toknext_ = 0;
  int toksuper_ = -1;
  int count_ = 0;
  int walk_ = 0;
  bool newReply_ = false;
  JsonToken tokens_[kJsonPoolSize];
};

}  // namespace plugin_json
