// The measurement document: one XML tree from loading a template or result to saving it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "common/text/PiecewiseXml.h"

namespace vorlix::common {

/// Children that a save writes in place of an element's own, so that they need not be held in the tree.
struct StreamedChildren {
    /// An element of the document, written with these children instead of its own.
    pugi::xml_node element;
    /// False when write would write nothing: the element is then written as it stands.
    bool hasChildren = false;
    /// Writes the children as pugixml writes nodes at that depth (indent, format flags as for
    /// pugi::xml_node::print).
    std::function<void(pugi::xml_writer& out, const char* indent, unsigned flags, unsigned depth)> write;
};

/// Holds a template or result document. Loading keeps declarations, the DOCTYPE, comments and
/// processing instructions in place, so content the program does not know survives a load and save;
/// no DTD is expanded and no external entity is fetched. A load may hold the spike lists of a result
/// (the children of Result/Spikes and Result/NonSelectedSpikes) back from the tree as text: they are
/// read a piece at a time with ForEachListPiece and written as they were by a save that streams no
/// other children into them, as long as their elements stay in the tree unchanged and empty; code that
/// replaces the list elements calls ReleaseHeldLists first.
class MeasurementDocument {
public:
    /// The name of the document's root element.
    static constexpr const char* kRootName = "Vorlix";
    /// Parse options of every load. An element's leading text is kept in the element itself instead of in
    /// a node of its own (a third of the nodes of a template), so readers take text through XmlTools.
    static constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype |
                                              pugi::parse_comments | pugi::parse_pi | pugi::parse_embed_pcdata;

    /// An empty document without file name.
    MeasurementDocument() = default;
    MeasurementDocument(const MeasurementDocument&) = delete;
    MeasurementDocument& operator=(const MeasurementDocument&) = delete;

    /// What a load keeps out of the tree: nothing, or the spike lists of a result.
    enum class HeldLists { None, Spikes };

    /// Replaces the content by the file; throws VxError "File '<name>' not found" or
    /// "Invalid XML in '<name>': <reason>". Keeps the file name.
    void Load(const std::string& fileName, HeldLists held = HeldLists::None);
    /// Replaces the content by the text (no file name); throws VxError "Invalid XML: <reason>".
    void LoadFromString(std::string_view text, HeldLists held = HeldLists::None);
    /// Writes the document to the file through a ReplacingFile (whole or not at all, mode and
    /// symbolic link kept), raw or indented with four blanks, declared as UTF-8, streamed without a
    /// copy of its text; streamed elements get their children from their writers. Throws VxError
    /// when the file cannot be written.
    void Save(const std::string& fileName, bool formatXml, const std::vector<StreamedChildren>& streamed = {});
    /// The document's text as Save writes it.
    std::string SaveToString(bool formatXml, const std::vector<StreamedChildren>& streamed = {});
    /// Empties the document and forgets the file name.
    void Clear();

    /// The root element (empty node when the document has none).
    pugi::xml_node Root() const;
    /// Calls visit with the element children of Result's element of that name a piece at a time: for
    /// a list held back by the load, parsed from its text (throws VxError "Invalid XML in '<name>':
    /// <reason>" for a piece that is no XML), otherwise from the tree.
    void ForEachListPiece(std::string_view name, const std::function<void(std::span<const pugi::xml_node>)>& visit) const;
    /// Forgets the lists held back by the load and frees their text: the tree's lists count from here on.
    void ReleaseHeldLists();
    /// Leaves children of the tree to be built by build when they are first needed: before a save and
    /// when CompleteDeferred is called. A load, Clear or the next DeferChildren drops a pending build.
    void DeferChildren(std::function<void()> build);
    /// Runs the pending build, if any, once; code that reads or changes the deferred children calls it first.
    void CompleteDeferred();
    /// The underlying tree.
    pugi::xml_document& Document();
    /// The file last loaded or saved ("" after LoadFromString or Clear).
    const std::string& FileName() const;
    /// Sets the file name without touching the content.
    void SetFileName(std::string fileName);

    /// The element children of Result/Epoches in order (empty without them). The list is kept from
    /// the last load or rebuild; a Result or Epoches replaced since then is noticed and the list
    /// rebuilt, but code that adds or removes Epoche elements itself calls RebuildEpocheCache.
    const std::vector<pugi::xml_node>& EpocheNodes();
    /// The Epoches element the cached list belongs to (empty node when there is none).
    pugi::xml_node EpochesNode();
    /// Collects the element children of Result/Epoches anew; the leading done entries are then unknown.
    void RebuildEpocheCache();
    /// Leading entries of EpocheNodes known to be done and named Epoche (0 after a load or rebuild), so
    /// that counting them goes on from there instead of from the first entry. Whoever marks an entry not
    /// done lowers it (SetXMLEpocheDone does).
    std::size_t KnownDoneEpoches();
    /// Sets the leading entries known to be done.
    void SetKnownDoneEpoches(std::size_t count);

private:
    void DeclareUtf8();
    void Write(pugi::xml_writer& out, bool formatXml, const std::vector<StreamedChildren>& streamed);
    void Adopt(PiecewiseXml& loaded);
    // True when the element is that of a list held back by the load, still unchanged; path is its index.
    bool IsHeld(const pugi::xml_node& element, std::size_t& path) const;

    pugi::xml_document doc_;
    std::string fileName_;
    pugi::xml_node epochesNode_;
    std::vector<pugi::xml_node> epocheNodes_;
    std::size_t knownDone_ = 0;
    // The loaded text with the spike lists held back (null when the tree holds everything) and the
    // elements of the lists in the tree, by path index.
    std::unique_ptr<PiecewiseXml> held_;
    std::vector<pugi::xml_node> heldElements_;
    std::function<void()> deferred_;
};

}  // namespace vorlix::common
