// The measurement document: one XML tree from loading a template or result to saving it.
#include "common/model/MeasurementDocument.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "common/files/ReplacingFile.h"
#include "common/model/DocumentXml.h"
#include "common/text/XmlTools.h"
#include "platform/core/VxError.h"

namespace vorlix::common {

namespace {

using platform::VxError;

// Joins pugixml's description of the failure with the byte offset where parsing stopped; load
// errors and faults in held pieces both report through it.
std::string ParseFailure(const pugi::xml_parse_result& result) {
    return std::string(result.description()) + " at offset " + std::to_string(result.offset);
}

// The lists a load may hold back from the tree.
std::vector<PiecewiseXml::Path> SpikeLists() { return {{"Result", "Spikes"}, {"Result", "NonSelectedSpikes"}}; }

// Indented output puts each node on its own line with kIndent per level, while raw output writes
// everything without line breaks.
unsigned SaveFlags(bool formatXml) { return (formatXml ? pugi::format_indent : pugi::format_raw); }

// Four blanks, passed to every save and print so that hand-written tags, streamed children and
// pugixml's own output indent alike.
constexpr const char* kIndent = "    ";

// Writes all bytes to the descriptor; false on any failure.
bool WriteAll(int fd, const char* data, std::size_t size) {
    // Loops because write may take only part of the bytes; an interrupted call is retried, and any
    // other negative or zero return gives up with errno left for the caller. Treating zero as
    // failure keeps the loop from spinning forever.
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// pugixml's output into a file descriptor through a buffer of its own; the first failure is kept.
class DescriptorWriter : public pugi::xml_writer {
public:
    // Reserving the whole buffer up front means appending never reallocates while it stays within
    // kBufferSize.
    explicit DescriptorWriter(int fd) : fd_(fd) { buffer_.reserve(kBufferSize); }
    void write(const void* data, std::size_t size) override {
        // Flushes first whenever the new data would overflow the buffer, so bytes reach the
        // descriptor in order. Example: 60000 buffered plus 10000 new makes 70000 > 65536, so
        // 60000 are written and the 10000 are buffered.
        if (buffer_.size() + size > kBufferSize) Flush();
        // A block of kBufferSize or more bypasses the buffer; the buffer is empty at this point,
        // either already or through the flush above.
        if (size >= kBufferSize) {
            Put(static_cast<const char*>(data), size);
            return;
        }
        buffer_.append(static_cast<const char*>(data), size);
    }
    // Writes what is buffered; false when any write failed (errno then tells why).
    bool Flush() {
        // Put ignores an empty buffer, so a flush with nothing buffered only reports whether an
        // earlier write failed.
        Put(buffer_.data(), buffer_.size());
        buffer_.clear();
        return !failed_;
    }
    int Error() const { return error_; }

private:
    // 64 KiB.
    static constexpr std::size_t kBufferSize = 1 << 16;
    void Put(const char* data, std::size_t size) {
        // After the first failure, every later write is dropped, so error_ keeps the errno of that
        // first failure.
        if (failed_ || size == 0) return;
        if (!WriteAll(fd_, data, size)) {
            failed_ = true;
            error_ = errno;
        }
    }
    int fd_;
    std::string buffer_;
    bool failed_ = false;
    int error_ = 0;
};

// Collects pugixml's output in text; it serves SaveToString and the tag extraction in Tags.
class StringWriter : public pugi::xml_writer {
public:
    void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
    std::string text;
};

// Writes nodes as pugixml's save does, descending by hand only into the elements that hold a
// streamed element, so that the streamed children are written in their place.
class StreamedPrinter {
public:
    StreamedPrinter(pugi::xml_writer& out, unsigned flags, const std::vector<StreamedChildren>& streamed)
        : out_(out), flags_(flags), streamed_(streamed) {
        for (const StreamedChildren& entry : streamed_) {
            // Every ancestor of each streamed element, up to and including the document node, is
            // recorded; only these nodes are opened by hand, while everything else goes to pugixml
            // whole.
            for (pugi::xml_node node = entry.element.parent(); node; node = node.parent()) paths_.push_back(node);
        }
    }

    void Children(const pugi::xml_node& parent, unsigned depth) {
        for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) Node(child, depth);
    }

private:
    void Node(const pugi::xml_node& node, unsigned depth) {
        const StreamedChildren* streamed = nullptr;
        for (const StreamedChildren& entry : streamed_) {
            // Entries whose hasChildren is false are skipped; if several entries name the same
            // element, the last one wins.
            if (entry.element == node && entry.hasChildren) streamed = &entry;
        }
        const bool onPath = std::find(paths_.begin(), paths_.end(), node) != paths_.end();
        // A subtree that holds no streamed element is printed by pugixml exactly as doc_.save
        // would print it.
        if (streamed == nullptr && !onPath) {
            node.print(out_, kIndent, flags_, pugi::encoding_utf8, depth);
            return;
        }
        const auto [start, end] = Tags(node);
        const bool indented = (flags_ & pugi::format_raw) == 0;
        std::string margin;
        // Example: depth 2 with indented output gives a margin of eight blanks; raw output gets no
        // margin and no line breaks.
        for (unsigned i = 0; indented && i < depth; ++i) margin += kIndent;
        const std::string open = margin + start + (indented ? "\n" : "");
        out_.write(open.data(), open.size());
        // An element can be both streamed and an ancestor of another streamed element; in that
        // case its streamed children come first, followed by its own text and children.
        if (streamed != nullptr) streamed->write(out_, kIndent, flags_, depth + 1);
        if (onPath) {
            // Because kParseOptions embeds leading text in the element itself, that text would be
            // lost if it were not written here, ahead of the children.
            OwnText(node, depth + 1);
            Children(node, depth + 1);
        }
        const std::string close = margin + end + (indented ? "\n" : "");
        out_.write(close.data(), close.size());
    }

    // Text that the element holds itself, written as the text child that it stands for.
    void OwnText(const pugi::xml_node& element, unsigned depth) {
        if (!HasOwnText(element)) return;
        // Placing the text in a real text node of a scratch document lets pugixml escape and
        // indent it the same way it does in a normal save.
        pugi::xml_document scratch;
        pugi::xml_node text = scratch.append_child(pugi::node_pcdata);
        text.set_value(element.value());
        text.print(out_, kIndent, flags_, pugi::encoding_utf8, depth);
    }

    // The start and end tags that pugixml writes for the element (name and attributes escaped its way).
    static std::pair<std::string, std::string> Tags(const pugi::xml_node& element) {
        pugi::xml_document scratch;
        pugi::xml_node copy = scratch.append_child(element.name());
        for (const pugi::xml_attribute& attribute : element.attributes()) {
            copy.append_attribute(attribute.name()) = attribute.value();
        }
        // The single text child stops pugixml from writing a self-closing tag, so the output is
        // start tag, "x" and end tag. Example: for an element a with b="1", the output is `<a
        // b="1">x</a>` (14 characters); removing 4 for the end tag and 1 for the x leaves the
        // 9-character start tag.
        copy.append_child(pugi::node_pcdata).set_value("x");
        StringWriter text;
        copy.print(text, "", pugi::format_raw, pugi::encoding_utf8);
        std::string end = std::string("</") + element.name() + ">";
        return {text.text.substr(0, text.text.size() - end.size() - 1), std::move(end)};
    }

    pugi::xml_writer& out_;
    unsigned flags_;
    // Held by reference, so the vector must outlive the printer; Write keeps it alive for the
    // whole call.
    const std::vector<StreamedChildren>& streamed_;
    std::vector<pugi::xml_node> paths_;
};

}  // namespace

void MeasurementDocument::Load(const std::string& fileName, HeldLists held) {
    // Without held lists, the PiecewiseXml gets no paths and is used only as the owner of the tree
    // that gets parsed.
    PiecewiseXml loaded(held == HeldLists::Spikes ? SpikeLists() : std::vector<PiecewiseXml::Path>{});
    const pugi::xml_parse_result result = held == HeldLists::Spikes
                                              ? loaded.LoadFile(fileName, kParseOptions)
                                              : loaded.Tree().load_file(fileName.c_str(), kParseOptions);
    // A missing file is checked before the general failure so that it gets its own message.
    if (result.status == pugi::status_file_not_found) throw VxError("File '" + fileName + "' not found");
    if (!result) throw VxError("Invalid XML in '" + fileName + "': " + ParseFailure(result));
    // The new tree is adopted only after a successful parse; a load that throws leaves the
    // previous content, file name and held lists untouched.
    Adopt(loaded);
    fileName_ = fileName;
}

void MeasurementDocument::LoadFromString(std::string_view text, HeldLists held) {
    PiecewiseXml loaded(held == HeldLists::Spikes ? SpikeLists() : std::vector<PiecewiseXml::Path>{});
    // The text is copied into a string for LoadText, while load_buffer parses the view directly.
    const pugi::xml_parse_result result = held == HeldLists::Spikes
                                              ? loaded.LoadText(std::string(text), kParseOptions)
                                              : loaded.Tree().load_buffer(text.data(), text.size(), kParseOptions);
    if (!result) throw VxError("Invalid XML: " + ParseFailure(result));
    Adopt(loaded);
    fileName_.clear();
}

void MeasurementDocument::Adopt(PiecewiseXml& loaded) {
    // A pending build refers to the previous tree, so it is dropped rather than run.
    deferred_ = nullptr;
    doc_ = std::move(loaded.Tree());  // takes the parsed tree over instead of copying it
    heldElements_.clear();
    held_.reset();
    if (!loaded.IsWhole()) {
        const std::vector<PiecewiseXml::Path> lists = SpikeLists();
        for (std::size_t p = 0; p < lists.size(); ++p) {
            // Entries line up with the path indices of SpikeLists (0 for Result/Spikes, 1 for
            // Result/NonSelectedSpikes); a missing list is pushed as an empty node, which keeps
            // the indices aligned.
            heldElements_.push_back(FindChild(FindChild(Root(), lists[p][0]), lists[p][1]));
        }
        // After the move above, loaded keeps only the held text, which held_ now owns.
        held_ = std::make_unique<PiecewiseXml>(std::move(loaded));
    }
    // The cached Epoche nodes point into the old tree, so they are rebuilt for the new one.
    RebuildEpocheCache();
}

bool MeasurementDocument::IsHeld(const pugi::xml_node& element, std::size_t& path) const {
    // An element that has gained a child or text since the load no longer matches its held text,
    // so it counts as not held; an empty node also never matches.
    if (held_ == nullptr || !element || element.first_child() || HasOwnText(element)) return false;
    const auto found = std::find(heldElements_.begin(), heldElements_.end(), element);
    if (found == heldElements_.end()) return false;
    path = static_cast<std::size_t>(found - heldElements_.begin());
    return true;
}

void MeasurementDocument::ForEachListPiece(std::string_view name,
                                           const std::function<void(std::span<const pugi::xml_node>)>& visit) const {
    const pugi::xml_node element = FindChild(FindChild(Root(), "Result"), name);
    std::size_t path = 0;
    if (!IsHeld(element, path)) {
        // Lists that are not held, including any list once ReleaseHeldLists has run, are visited
        // from the tree's children in pieces of PiecewiseXml::kPieceElements.
        PiecewiseXml::ForEachChildPiece(element, PiecewiseXml::kPieceElements, visit);
        return;
    }
    try {
        held_->ForEachPiece(path, visit);
    } catch (const PieceFault& fault) {
        // Without a file name, the message reads "Invalid XML: <reason>".
        throw VxError("Invalid XML" + (fileName_.empty() ? std::string() : " in '" + fileName_ + "'") + ": " +
                      ParseFailure(fault.Result()));
    }
}

void MeasurementDocument::DeclareUtf8() {
    pugi::xml_node declaration;
    for (pugi::xml_node node = doc_.first_child(); node; node = node.next_sibling()) {
        // Only the first top-level declaration is used, and any later one is left as it is.
        if (node.type() == pugi::node_declaration) {
            declaration = node;
            break;
        }
    }
    if (!declaration) {
        declaration = doc_.prepend_child(pugi::node_declaration);
        declaration.append_attribute("version") = "1.0";
    }
    pugi::xml_attribute encoding = declaration.attribute("encoding");
    if (!encoding) encoding = declaration.append_attribute("encoding");
    // Overwrites any other encoding, because every save writes UTF-8.
    encoding = "UTF-8";
}

void MeasurementDocument::Write(pugi::xml_writer& out, bool formatXml, const std::vector<StreamedChildren>& given) {
    // Deferred children have to exist in the tree before anything is written.
    CompleteDeferred();
    DeclareUtf8();
    // A list still held back is written as it was read, unless the caller streams children into it.
    std::vector<StreamedChildren> streamed = given;
    for (const pugi::xml_node& element : heldElements_) {
        std::size_t path = 0;
        const bool replaced = std::any_of(given.begin(), given.end(), [&](const StreamedChildren& entry) {
            return entry.element == element && entry.hasChildren;
        });
        // A list that the caller streams into, or whose element changed after the load, is skipped
        // here; such a list is written from the caller's writer or from the tree.
        if (replaced || !IsHeld(element, path)) continue;
        const std::string_view text = held_->HeldText(path);
        // The view points into held_, which stays alive through this call. The writer ignores
        // indent, flags and depth, so the held text keeps the layout it was read with even when
        // formatXml differs. Empty held text sets hasChildren to false, which means the element is
        // written as it stands.
        streamed.push_back({element, !text.empty(), [text](pugi::xml_writer& writer, const char*, unsigned, unsigned) {
                                writer.write(text.data(), text.size());
                            }});
    }
    if (streamed.empty()) {
        // Without streamed elements, pugixml writes the whole document in one call.
        doc_.save(out, kIndent, SaveFlags(formatXml), pugi::encoding_utf8);
        return;
    }
    // The declaration exists, so pugixml's save would write the document's children and nothing more.
    StreamedPrinter(out, SaveFlags(formatXml), streamed).Children(doc_, 0);
}

std::string MeasurementDocument::SaveToString(bool formatXml, const std::vector<StreamedChildren>& streamed) {
    // Completing deferred children and adding the declaration change the document, which is why
    // this method is not const.
    StringWriter out;
    Write(out, formatXml, streamed);
    return std::move(out.text);
}

void MeasurementDocument::Save(const std::string& fileName, bool formatXml,
                               const std::vector<StreamedChildren>& streamed) {
    // Written unnamed beside the file that the name stands for, so that a killed save leaves nothing.
    ReplacingFile file(fileName);
    DescriptorWriter out(file.Descriptor());
    Write(out, formatXml, streamed);
    // A failed write throws before Commit, so the result is never committed under the file's name;
    // the same holds when Write itself throws.
    if (!out.Flush()) throw VxError("Cannot write '" + fileName + "': " + std::strerror(out.Error()));
    file.Commit();
    // The file name changes only after a successful commit.
    fileName_ = fileName;
}

void MeasurementDocument::ReleaseHeldLists() {
    // From here on IsHeld is always false, so list reads and saves use the tree's own children.
    held_.reset();
    heldElements_.clear();
}

// Any earlier pending build is replaced without being run.
void MeasurementDocument::DeferChildren(std::function<void()> build) { deferred_ = std::move(build); }

void MeasurementDocument::CompleteDeferred() {
    // Taken out first, so that a build that fails is not run a second time.
    const std::function<void()> build = std::exchange(deferred_, nullptr);
    // A build that throws passes the exception to the caller and leaves nothing pending.
    if (build) build();
}

void MeasurementDocument::Clear() {
    deferred_ = nullptr;
    doc_.reset();
    ReleaseHeldLists();
    fileName_.clear();
    // Run after the reset so that no cached node points into the freed tree; Root is empty by
    // then, so the cache becomes empty.
    RebuildEpocheCache();
}

pugi::xml_node MeasurementDocument::Root() const { return doc_.document_element(); }

pugi::xml_document& MeasurementDocument::Document() { return doc_; }

const std::string& MeasurementDocument::FileName() const { return fileName_; }

void MeasurementDocument::SetFileName(std::string fileName) { fileName_ = std::move(fileName); }

const std::vector<pugi::xml_node>& MeasurementDocument::EpocheNodes() {
    // Result and Epoches sit near the front of their parents, so this check costs a few steps.
    if (FindChild(FindChild(Root(), "Result"), "Epoches") != epochesNode_) RebuildEpocheCache();
    return epocheNodes_;
}

pugi::xml_node MeasurementDocument::EpochesNode() {
    // Refreshes a stale cache first, so the node returned always belongs to the current tree.
    EpocheNodes();
    return epochesNode_;
}

std::size_t MeasurementDocument::KnownDoneEpoches() {
    // A rebuild triggered by the call above resets the count to 0 before it is returned.
    EpocheNodes();
    return knownDone_;
}

// Not checked against the size of EpocheNodes; the caller keeps it within range.
void MeasurementDocument::SetKnownDoneEpoches(std::size_t count) { knownDone_ = count; }

void MeasurementDocument::RebuildEpocheCache() {
    knownDone_ = 0;
    epocheNodes_.clear();
    epochesNode_ = FindChild(FindChild(Root(), "Result"), "Epoches");
    for (pugi::xml_node child = epochesNode_.first_child(); child; child = child.next_sibling()) {
        // Only elements are cached, while comments and text between them are skipped.
        if (child.type() == pugi::node_element) epocheNodes_.push_back(child);
    }
}

}  // namespace vorlix::common
