#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A block map's XML as it stands, before its meaning is looked at: the root's version, the
// root's child elements with their text and where their content sits in the file, and the
// <Range> elements of <BlockMap>. Any other element and all comments are passed over.
struct KtBlockMapXml {
  struct Field {
    std::string name;
    std::string text;  // the element's own character data, untrimmed
    // Where the content (between the start and the end tag) sits in the file's bytes.
    size_t contentBegin = 0;
    size_t contentEnd = 0;

    std::string Value() const;  // the text without the blanks around it
  };

  struct RangeElement {
    std::string text;
    std::map<std::string, std::string> attributes;
    uint64_t line = 0;  // of the start tag, counted from 1

    std::string Value() const;  // the text without the blanks around it
  };

  std::optional<std::string> version;  // the root's version attribute
  std::vector<Field> fields;           // the root's child elements, in file order
  std::vector<RangeElement> ranges;    // in file order

  // Reads the map's text (`name` is the map file's name, for the lines). Raises KtInputError,
  // naming the map, for text that is not well-formed XML, a root element other than <bmap>, and
  // a document type declaration (block maps never carry one; refusing it leaves no entities to
  // expand). A build without expat refuses every map, saying so.
  static KtBlockMapXml Read(const std::string& text, const std::string& name);

  // The one child element of the root of that name. Raises KtInputError naming the map when
  // there is none or more than one.
  const Field& TheField(const std::string& element, const std::string& name) const;

  // Text without the blanks around it.
  static std::string Trimmed(const std::string& text);
  // Text from the map as a line may show it: printable ASCII only, cut short.
  static std::string Shown(const std::string& text);
};
