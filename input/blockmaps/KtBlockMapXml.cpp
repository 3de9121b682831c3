/*
 * Turns a map's text into a flat record of fields and ranges, without judging their values. Read
 * runs a Reader over the text: expat calls the static handlers, which pass each event to the
 * Reader they get as user data, and Start, Text and End fill xml_ as they go. The depth of the
 * current element decides what an event means: 1 is the root, 2 a field, 3 a range if its parent
 * is BlockMap. Byte offsets are recorded with each field so that the map's checksum can later be
 * found in the raw text. TheField, Trimmed and Shown then serve those who interpret the record.
 */
#include "KtBlockMapXml.h"

#include <expat.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "KtInputError.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string KtBlockMapXml::Trimmed(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  // The begin < end test also ends the loop on text that is all blanks, which gives an empty
  // string.
  while (begin < end && IsBlank(text[begin])) {
    ++begin;
  }
  while (end > begin && IsBlank(text[end - 1])) {
    --end;
  }
  return text.substr(begin, end - begin);
}

std::string KtBlockMapXml::Field::Value() const { return Trimmed(text); }

std::string KtBlockMapXml::RangeElement::Value() const { return Trimmed(text); }

const KtBlockMapXml::Field& KtBlockMapXml::TheField(const std::string& element,
                                                    const std::string& name) const {
  const Field* found = nullptr;
  // The scan goes on after a match, since a second element of the same name must be refused rather
  // than ignored.
  for (const Field& field : fields) {
    if (field.name == element) {
      if (found != nullptr) {
        throw KtInputError(name, "block map has more than one <" + element + ">");
      }
      found = &field;
    }
  }
  if (found == nullptr) {
    throw KtInputError(name, "block map has no <" + element + ">");
  }
  return *found;
}

std::string KtBlockMapXml::Shown(const std::string& text) {
  constexpr size_t kMost = 40;
  std::string shown;
  for (const char c : text.substr(0, kMost)) {
    // Works byte by byte, so a two-byte UTF-8 character shows as two question marks. Control
    // characters such as line breaks are replaced too, which keeps the message on one line.
    shown += c >= ' ' && c <= '~' ? c : '?';
  }
  return text.size() > kMost ? shown + "..." : shown;
}

namespace {

// One pass of expat over a map's text. A refusal found in a handler stops the parser (nothing
// may be thrown through expat's C frames) and is raised once expat has returned.
class Reader {
 public:
  explicit Reader(const std::string& name) : name_(name) {}

  KtBlockMapXml Run(const std::string& text) {
    std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                        &XML_ParserFree);
    if (!parser) {
      throw std::bad_alloc();
    }
    // Kept as a plain pointer for the handlers; the unique_ptr owns the parser and frees it on the
    // throwing paths as well.
    parser_ = parser.get();
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &Reader::OnStart, &Reader::OnEnd);
    XML_SetCharacterDataHandler(parser_, &Reader::OnText);
    XML_SetStartDoctypeDeclHandler(parser_, &Reader::OnDoctype);

    // XML_Parse takes an int's worth at a time.
    constexpr size_t kPiece = size_t{1} << 20;
    size_t at = 0;
    do {
      // A text of 2.5 MiB goes in as 1, 1 and 0.5 MiB, the last marked final. The loop tests at
      // its end so that an empty text still gets one final call, which expat reports as an error.
      const size_t n = std::min(kPiece, text.size() - at);
      const bool last = at + n == text.size();
      if (XML_Parse(parser_, text.data() + at, static_cast<int>(n), last ? XML_TRUE : XML_FALSE) !=
          XML_STATUS_OK) {
        // Looked at first, because a stopped parser also returns an error, and expat's own message
        // would then say just that parsing was aborted.
        if (!refusal_.empty()) {
          throw KtInputError(name_, refusal_);
        }
        throw KtInputError(name_, std::string("block map is not valid XML: ") +
                                      XML_ErrorString(XML_GetErrorCode(parser_)) + " on line " +
                                      std::to_string(XML_GetCurrentLineNumber(parser_)));
      }
      at += n;
    } while (at < text.size());
    return std::move(xml_);
  }

 private:
  static void XMLCALL OnStart(void* self, const XML_Char* element, const XML_Char** attributes) {
    static_cast<Reader*>(self)->Start(element, attributes);
  }
  static void XMLCALL OnEnd(void* self, const XML_Char* /*element*/) {
    static_cast<Reader*>(self)->End();
  }
  static void XMLCALL OnText(void* self, const XML_Char* text, int length) {
    static_cast<Reader*>(self)->Text(text, static_cast<size_t>(length));
  }
  static void XMLCALL OnDoctype(void* self, const XML_Char* /*name*/, const XML_Char* /*system*/,
                                const XML_Char* /*public*/, int /*internal*/) {
    static_cast<Reader*>(self)->Refuse(
        "block map declares a document type, which block maps never do");
  }

  void Refuse(const std::string& what) {
    // The first refusal is kept, as expat may still deliver some events after it has been told to
    // stop.
    if (refusal_.empty()) {
      refusal_ = what;
      XML_StopParser(parser_, XML_FALSE);
    }
  }

  // Where the current event starts in the file, and where it ends.
  size_t EventBegin() const { return static_cast<size_t>(XML_GetCurrentByteIndex(parser_)); }
  size_t EventEnd() const {
    return EventBegin() + static_cast<size_t>(XML_GetCurrentByteCount(parser_));
  }

  void Start(const std::string& element, const XML_Char** attributes) {
    // Counted before the tests below and taken back at the end of End, so both handlers see the
    // same depth for one element.
    ++depth_;
    if (depth_ == 1) {
      if (element != "bmap") {
        Refuse("not a block map (its root element is not <bmap>)");
        return;
      }
      for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) {
        if (std::string(a[0]) == "version") {
          xml_.version = a[1];
        }
      }
    } else if (depth_ == 2) {
      // At the start tag the event's end is where the content begins. The same offset stands in
      // for contentEnd until End sets it.
      xml_.fields.push_back({element, "", EventEnd(), EventEnd()});
      inBlockMap_ = element == "BlockMap";
    } else if (depth_ == 3 && inBlockMap_ && element == "Range") {
      KtBlockMapXml::RangeElement range;
      // Expat passes names and values alternately, closed by a null pointer, hence the step of 2.
      for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) {
        range.attributes[a[0]] = a[1];
      }
      range.line = static_cast<uint64_t>(XML_GetCurrentLineNumber(parser_));
      xml_.ranges.push_back(std::move(range));
      inRange_ = true;
    }
  }

  void End() {
    if (depth_ == 2) {
      KtBlockMapXml::Field& field = xml_.fields.back();
      // The max keeps the end from falling before the beginning, so an element without content has
      // an empty span.
      field.contentEnd = std::max(field.contentBegin, EventBegin());
      inBlockMap_ = false;
    } else if (depth_ == 3) {
      inRange_ = false;
    }
    --depth_;
  }

  void Text(const XML_Char* text, size_t length) {
    // Appends because expat may split one run of characters over several calls. Text of deeper
    // elements is left out, so a field holds just its own characters.
    if (depth_ == 2) {
      xml_.fields.back().text.append(text, length);
    } else if (depth_ == 3 && inRange_) {
      xml_.ranges.back().text.append(text, length);
    }
  }

  // A reference to the caller's string, so a Reader must not outlive it; Read uses one as a
  // temporary within a single call.
  const std::string& name_;
  XML_Parser parser_ = nullptr;
  KtBlockMapXml xml_;
  int depth_ = 0;  // of the element being read; the root is 1
  bool inBlockMap_ = false;
  bool inRange_ = false;
  std::string refusal_;
};

}  // namespace

KtBlockMapXml KtBlockMapXml::Read(const std::string& text, const std::string& name) {
  return Reader(name).Run(text);
}
