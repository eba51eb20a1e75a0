// Fuzz target: a document read with a list held back gives the tree and the list a plain parse gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "common/text/PiecewiseXml.h"
#include "common/text/tests/PlainXml.h"

using namespace vorlix::common;

using vorlix::common::test::kPlainOptions;
using vorlix::common::test::PrintRaw;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = data[0] % 4 + 1;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<PiecewiseXml::Path> paths = {{"R", "L"}};

  pugi::xml_document plain;
  const bool plainParsed = plain.load_buffer(text.data(), text.size(), kPlainOptions);
  PiecewiseXml document(paths, piece);
  const bool parsed = document.LoadText(text, kPlainOptions);
  // What a plain parse takes, the document takes; what it refuses is refused by the load or by a piece.
  if (plainParsed && !parsed) std::abort();
  if (!parsed) return 0;
  std::string pieces;
  bool pieceFault = false;
  try {
    document.ForEachPiece(0, [&](std::span<const pugi::xml_node> elements) {
      if (elements.empty() || elements.size() > piece) std::abort();
      for (const pugi::xml_node& element : elements) pieces += PrintRaw(element);
    });
  } catch (const PieceFault&) {
    pieceFault = true;
  }
  if (pieceFault != !plainParsed) std::abort();
  if (!plainParsed) return 0;

  pugi::xml_node list = plain.document_element().child("R").child("L");
  if (pieces != vorlix::common::test::PrintElementChildren(list)) std::abort();
  if (!document.IsWhole()) {
    while (list.first_child()) list.remove_child(list.first_child());
    std::ostringstream tree, reference;
    document.Tree().save(tree, "", pugi::format_raw);
    plain.save(reference, "", pugi::format_raw);
    if (tree.str() != reference.str()) std::abort();
  }
  return 0;
}
