// An XML document whose largest lists are parsed a piece at a time instead of held as one tree.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "platform/core/VxError.h"

namespace vorlix::common {

/// A piece of a held-back list that is no valid XML; the message is pugixml's description of the
/// fault, and Result() its result for the whole text.
class PieceFault : public platform::VxError {
public:
    /// The fault as the whole text's parse reports it.
    explicit PieceFault(const pugi::xml_parse_result& result) : VxError(result.description()), result_(result) {}
    /// pugixml's result for the whole text.
    const pugi::xml_parse_result& Result() const { return result_; }

private:
    pugi::xml_parse_result result_;
};

/// A document read with the children of a few elements held back: the tree holds the document with
/// those elements left empty, and their element children are parsed on request a piece at a time, so
/// that a long list never stands in memory as a tree. Where the text cannot be split safely (a DOCTYPE
/// with an internal subset, an encoding other than UTF-8, markup that does not nest) the tree holds
/// the whole document and the pieces come from it; the parse result is then pugixml's for the whole
/// text, so that a fault is reported as a plain parse reports it.
class PiecewiseXml {
public:
    /// Element names below the root element; at each step the first element child of the name counts.
    using Path = std::vector<std::string>;
    /// Element children per piece when the caller names no other number.
    static constexpr std::size_t kPieceElements = 1024;

    /// An empty document that holds back the children of the elements at the paths.
    explicit PiecewiseXml(std::vector<Path> held, std::size_t pieceElements = kPieceElements);
    PiecewiseXml(const PiecewiseXml&) = delete;
    PiecewiseXml& operator=(const PiecewiseXml&) = delete;
    /// Takes the other's text, tree and pieces over.
    PiecewiseXml(PiecewiseXml&&) = default;

    /// Reads the file and parses it with the options (status_file_not_found, status_io_error as
    /// pugixml's load_file reports them).
    pugi::xml_parse_result LoadFile(const std::string& fileName, unsigned options);
    /// Takes the text over and parses it with the options.
    pugi::xml_parse_result LoadText(std::string text, unsigned options);

    /// The tree: the document without the held-back children (a caller may take it over; the pieces
    /// of a split text stay available).
    pugi::xml_document& Tree() { return tree_; }
    /// The tree: the document without the held-back children.
    const pugi::xml_document& Tree() const { return tree_; }
    /// The root element of the tree (empty node when there is none).
    pugi::xml_node Root() const { return tree_.document_element(); }
    /// True when the tree holds the whole document (the text could not be split).
    bool IsWhole() const { return whole_; }
    /// Calls visit with the element children of the held-back element of path index `path`, in
    /// document order, up to the piece size at a time (nodes valid during the call); never for an
    /// element that is missing or has no element child. Throws VxError with pugixml's description of
    /// the fault (a PieceFault) when a piece is no valid XML.
    void ForEachPiece(std::size_t path, const std::function<void(std::span<const pugi::xml_node>)>& visit) const;
    /// The text of the children held back for the path ("" when nothing is held back for it).
    std::string_view HeldText(std::size_t path) const;
    /// The element at the path in the tree (empty node when there is none).
    pugi::xml_node Find(std::size_t path) const;
    /// Calls visit with the element children of the node, up to pieceElements at a time.
    static void ForEachChildPiece(const pugi::xml_node& node, std::size_t pieceElements,
                                  const std::function<void(std::span<const pugi::xml_node>)>& visit);

private:
    // The content of a held-back element in the text: [begin, end), cut after every piece's last child.
    struct Held {
        std::size_t path = 0;
        std::size_t begin = 0;
        std::size_t end = 0;
        std::vector<std::size_t> cuts;
    };
    bool Split();
    [[noreturn]] void ThrowPieceFault(const pugi::xml_parse_result& piece) const;

    std::vector<Path> paths_;
    std::size_t pieceElements_;
    unsigned options_ = 0;
    std::string text_;
    pugi::xml_document tree_;
    std::vector<Held> held_;
    bool whole_ = true;
};

}  // namespace vorlix::common
