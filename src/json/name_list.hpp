// Picking the names out of a JSON list as its text arrives, without decoding the list into
// values: a list of a server's applications or versions can be far larger than the few names a
// caller wants from it.
//
// The text is read as Decode reads it (one JSON document, a byte order mark and white space
// around it allowed, strings decoded with the same lenient rules, numbers too large for a double
// refused) and must be a list. Each
// element gives at most one name: a string is a name; an object gives the text of its member
// "name" (the key matched exactly; a repeated key, the last one counts) and, as its status, the
// text of its member "status"; any other element, and an object whose "name" is not text, gives
// nothing.
//
// The reader keeps one byte of state per nesting level and the text of the string it is in only
// when that string can be a name, a status or one of their keys; nothing recurses, and the input
// is bounded in size (the caller's limit) and in nesting depth (kMaxDepth).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace json {

struct ListedName {
    std::string name;
    std::optional<std::string> status;  // absent when the element has no text "status"
};

class NameListReader {
  public:
    // Decides whether a name is kept (all are when empty); asked once per name, in list order.
    using Keep = std::function<bool(std::string_view name)>;

    // Refuses a text longer than `maxBytes`.
    explicit NameListReader(std::size_t maxBytes, Keep keep = {});

    // Takes the next bytes of the text. False once the text can no longer be such a list (not a
    // list, not JSON, too long or too deep); later calls then take nothing.
    bool Feed(std::string_view bytes);

    // The names kept, in list order, when the text fed so far is a whole list (white space may
    // follow it); nothing otherwise. Ends the reading: the names are handed over once.
    std::optional<std::vector<ListedName>> Finish();

  private:
    // What the next byte may be.
    enum class Mode : unsigned char {
        Start,       // before the document: white space, a byte order mark or "["
        Mark,        // inside a byte order mark
        Value,       // a value, after white space
        AfterValue,  // white space, then "," or the close of the container
        Key,         // white space, then a member's key (or "}" when `closeAllowed_`)
        Colon,       // white space, then ":"
        String,      // inside a string
        Number,      // inside a number
        Literal,     // inside true, false or null
        End,         // after the document: white space only
        Failed,
    };
    // What the string being read stands for.
    enum class Role : unsigned char { Other, Element, Key, Name, Status };
    // Which member of an element object the next value belongs to.
    enum class Member : unsigned char { Other, Name, Status };

    bool step(char c);
    bool startValue(char c);
    bool closeContainer(char c);
    bool endString();
    bool endNumber();
    void endElement();
    void keepName(std::string name, std::optional<std::string> status);

    std::size_t maxBytes_;
    Keep keep_;
    std::size_t read_ = 0;
    Mode mode_ = Mode::Start;
    std::vector<char> open_;  // "[" or "{" per open container, outermost first
    bool closeAllowed_ = false;

    // The string being read.
    Role role_ = Role::Other;
    bool inKey_ = false;           // it is a member's key
    bool escaped_ = false;         // the previous byte was a backslash
    int hexLeft_ = 0;              // hexadecimal digits of a \u escape still to come
    bool captureTooLong_ = false;  // a key longer than any key looked for
    std::string capture_;          // its bytes as written, when `role_` needs them

    // The number or literal being read.
    unsigned char numberState_ = 0;
    std::string number_;
    std::string_view literal_;
    std::size_t literalAt_ = 0;

    // The element object being read.
    Member member_ = Member::Other;
    std::optional<std::string> name_, status_;

    std::size_t markAt_ = 0;
    std::vector<ListedName> kept_;
};

}  // namespace json
