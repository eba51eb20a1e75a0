// An XML document whose largest lists are parsed a piece at a time instead of held as one tree.
#include "common/text/PiecewiseXml.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/core/VxError.h"

namespace vorlix::common {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsNameEnd(char c) { return IsSpace(c) || c == '/' || c == '>'; }

// True when the text opens with a BOM or declaration of anything but UTF-8 (pugixml would convert it,
// which a piece on its own would not know).
bool OtherEncoding(std::string_view text) {
    if (text.size() >= 2 && (text[0] == '\0' || text[1] == '\0')) return true;
    if (!text.empty() && (static_cast<unsigned char>(text[0]) == 0xFE || static_cast<unsigned char>(text[0]) == 0xFF)) {
        return true;
    }
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (text.substr(0, 5) != "<?xml") return false;
    const std::string_view declaration = text.substr(0, text.find("?>"));
    const std::size_t at = declaration.find("encoding");
    if (at == kNone) return false;
    const std::size_t quote = declaration.find_first_of("\"'", at);
    if (quote == kNone) return true;
    const std::size_t close = declaration.find(declaration[quote], quote + 1);
    if (close == kNone) return true;
    std::string value(declaration.substr(quote + 1, close - quote - 1));
    std::transform(value.begin(), value.end(), value.begin(), [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return value != "utf-8" && value != "utf8";
}

// Walks the markup of a document far enough to find the held-back elements and where their children
// end; any construct it does not follow makes it give up, and the caller parses the whole text.
class Splitter {
public:
    struct Found {
        std::size_t path;
        std::size_t begin;
        std::size_t end;
        std::vector<std::size_t> cuts;
    };

    Splitter(std::string_view text, const std::vector<PiecewiseXml::Path>& paths, std::size_t piece)
        : t_(text), paths_(paths), piece_(piece) {}

    // True when the whole text was walked; found then lists the held-back contents in text order.
    bool Run(std::vector<Found>& found) {
        // pugixml ends a text at its first NUL, which a piece after it would not see.
        if (OtherEncoding(t_) || t_.find('\0') != kNone) return false;
        std::size_t pos = 0;
        bool rootSeen = false;
        while (true) {
            const std::size_t open = t_.find('<', pos);
            if (open == kNone) {
                if (!names_.empty() || !rootSeen) return false;
                found = std::move(found_);
                return true;
            }
            if (open + 1 >= t_.size()) return false;
            const char next = t_[open + 1];
            if (next == '?') {
                // A declaration inside an element is a fault; a piece that began with it would take it.
                if (!names_.empty() && IsDeclaration(open)) return false;
                pos = After(open, "?>");
            } else if (next == '!') {
                pos = Bang(open);
            } else if (next == '/') {
                pos = EndTag(open);
            } else {
                if (names_.empty()) {
                    if (rootSeen) return false;
                    rootSeen = true;
                }
                pos = StartTag(open);
            }
            if (pos == kNone) return false;
        }
    }

private:
    std::size_t After(std::size_t from, std::string_view end) const {
        const std::size_t at = t_.find(end, from);
        return at == kNone ? kNone : at + end.size();
    }

    // True for "<?xml" followed by a blank or "?", in any case, as pugixml tells a declaration.
    bool IsDeclaration(std::size_t open) const {
        if (open + 5 >= t_.size()) return false;
        const auto lower = [&](std::size_t i) { return static_cast<char>(t_[i] | ' '); };
        return lower(open + 2) == 'x' && lower(open + 3) == 'm' && lower(open + 4) == 'l' &&
               (IsSpace(t_[open + 5]) || t_[open + 5] == '?');
    }

    std::size_t Bang(std::size_t open) const {
        if (t_.compare(open, 4, "<!--") == 0) return After(open + 4, "-->");
        if (t_.compare(open, 9, "<![CDATA[") == 0) return After(open + 9, "]]>");
        if (!names_.empty()) return kNone;
        // A DOCTYPE: only without an internal subset, whose declarations pieces would not see.
        const std::size_t end = t_.find('>', open);
        if (end == kNone || t_.substr(open, end - open).find('[') != kNone) return kNone;
        return end + 1;
    }

    std::size_t StartTag(std::size_t open) {
        std::size_t i = open + 1;
        while (i < t_.size() && !IsNameEnd(t_[i])) ++i;
        if (i == open + 1 || i >= t_.size()) return kNone;
        const std::string_view name = t_.substr(open + 1, i - open - 1);
        for (; i < t_.size() && t_[i] != '>'; ++i) {
            if (t_[i] == '"' || t_[i] == '\'') {
                i = t_.find(t_[i], i + 1);
                if (i == kNone) return kNone;
            } else if (t_[i] == '<') {
                return kNone;
            }
        }
        if (i >= t_.size()) return kNone;
        const bool empty = t_[i - 1] == '/';
        const std::size_t after = i + 1;
        Opened(name, empty, after);
        return after;
    }

    std::size_t EndTag(std::size_t open) {
        std::size_t i = open + 2;
        while (i < t_.size() && !IsNameEnd(t_[i])) ++i;
        const std::string_view name = t_.substr(open + 2, i - open - 2);
        while (i < t_.size() && IsSpace(t_[i])) ++i;
        if (i >= t_.size() || t_[i] != '>' || names_.empty() || names_.back() != name) return kNone;
        Closed(open, i + 1);
        return i + 1;
    }

    // The path index whose names are those of the open elements below the root plus the name, or kNone;
    // prefix tells whether they begin a longer path.
    std::size_t Match(std::string_view name, bool& prefix) const {
        prefix = false;
        const std::size_t length = names_.size();  // names below the root, the new one included
        for (std::size_t p = 0; p < paths_.size(); ++p) {
            const PiecewiseXml::Path& path = paths_[p];
            if (path.size() < length || path[length - 1] != name) continue;
            bool same = true;
            for (std::size_t k = 0; same && k + 1 < length; ++k) same = path[k] == names_[k + 1];
            if (!same) continue;
            if (path.size() == length) return p;
            prefix = true;
        }
        return kNone;
    }

    void Opened(std::string_view name, bool empty, std::size_t after) {
        const std::size_t depth = names_.size() + 1;
        if (held_ != kNone && depth == heldDepth_ + 1 && empty) Child(after);
        if (held_ == kNone && depth == 1 && !empty) {
            onPath_ = 1;
            seen_.assign(2, {});
        } else if (held_ == kNone && depth > 1 && depth == onPath_ + 1) {
            // A child of the innermost on-path element continues a path when it is the first of its name.
            std::vector<std::string_view>& seen = seen_[onPath_];
            if (std::find(seen.begin(), seen.end(), name) == seen.end()) {
                seen.push_back(name);
                bool prefix = false;
                const std::size_t path = Match(name, prefix);
                if (!empty && path != kNone) {
                    found_.push_back({path, after, after, {}});
                    held_ = found_.size() - 1;
                    heldDepth_ = depth;
                    children_ = 0;
                    onPath_ = depth;
                } else if (!empty && prefix) {
                    onPath_ = depth;
                    seen_.resize(depth + 1);
                    seen_[depth].clear();
                }
            }
        }
        if (!empty) names_.push_back(name);
    }

    void Closed(std::size_t open, std::size_t after) {
        const std::size_t depth = names_.size();
        names_.pop_back();
        if (held_ != kNone && depth == heldDepth_ + 1) Child(after);
        if (held_ != kNone && depth == heldDepth_) {
            found_[held_].end = open;
            held_ = kNone;
        }
        if (depth == onPath_) --onPath_;
    }

    // A child element of the held-back element ended at `after`.
    void Child(std::size_t after) {
        if (++children_ % piece_ == 0) found_[held_].cuts.push_back(after);
    }

    std::string_view t_;
    const std::vector<PiecewiseXml::Path>& paths_;
    std::size_t piece_;
    std::vector<std::string_view> names_;  // open elements, the root first
    std::size_t onPath_ = 0;  // open elements from the root on that begin a path, the root counted
    // Per on-path depth, the names of the children seen so far (only the first of a name counts).
    std::vector<std::vector<std::string_view>> seen_;
    std::vector<Found> found_;
    std::size_t held_ = kNone;  // index in found_ of the held-back element being walked
    std::size_t heldDepth_ = 0;
    std::size_t children_ = 0;
};

}  // namespace

PiecewiseXml::PiecewiseXml(std::vector<Path> held, std::size_t pieceElements)
    : paths_(std::move(held)), pieceElements_(std::max<std::size_t>(pieceElements, 1)) {}

pugi::xml_parse_result PiecewiseXml::LoadFile(const std::string& fileName, unsigned options) {
    pugi::xml_parse_result result;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(fileName.c_str(), "rb"), std::fclose);
    if (file == nullptr) {
        result.status = pugi::status_file_not_found;
        return result;
    }
    std::string text;
    bool read = std::fseek(file.get(), 0, SEEK_END) == 0;
    const long size = read ? std::ftell(file.get()) : -1;
    read = size >= 0 && std::fseek(file.get(), 0, SEEK_SET) == 0;
    if (read) {
        text.resize(static_cast<std::size_t>(size));
        read = std::fread(text.data(), 1, text.size(), file.get()) == text.size();
    }
    if (!read) {
        result.status = pugi::status_io_error;
        return result;
    }
    return LoadText(std::move(text), options);
}

pugi::xml_parse_result PiecewiseXml::LoadText(std::string text, unsigned options) {
    text_ = std::move(text);
    options_ = options;
    held_.clear();
    whole_ = paths_.empty() || !Split();
    if (!whole_) {
        // The tree of the document without the held-back contents.
        std::string rest;
        std::size_t from = 0;
        for (const Held& held : held_) {
            rest.append(text_, from, held.begin - from);
            from = held.end;
        }
        rest.append(text_, from, kNone);
        const pugi::xml_parse_result result = tree_.load_buffer(rest.data(), rest.size(), options_);
        if (result) return result;
        held_.clear();
        whole_ = true;
    }
    // The whole document: its own result, and no text kept.
    const pugi::xml_parse_result result = tree_.load_buffer(text_.data(), text_.size(), options_);
    std::string().swap(text_);
    return result;
}

bool PiecewiseXml::Split() {
    std::vector<Splitter::Found> found;
    if (!Splitter(text_, paths_, pieceElements_).Run(found)) return false;
    for (Splitter::Found& f : found) held_.push_back({f.path, f.begin, f.end, std::move(f.cuts)});
    return true;
}

std::string_view PiecewiseXml::HeldText(std::size_t path) const {
    for (const Held& held : held_) {
        if (held.path == path) return std::string_view(text_).substr(held.begin, held.end - held.begin);
    }
    return {};
}

pugi::xml_node PiecewiseXml::Find(std::size_t path) const {
    pugi::xml_node node = Root();
    for (const std::string& name : paths_.at(path)) {
        pugi::xml_node child = node.first_child();
        while (child && !(child.type() == pugi::node_element && name == child.name())) child = child.next_sibling();
        node = child;
    }
    return node;
}

void PiecewiseXml::ForEachChildPiece(const pugi::xml_node& node, std::size_t pieceElements,
                                     const std::function<void(std::span<const pugi::xml_node>)>& visit) {
    std::vector<pugi::xml_node> elements;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        elements.push_back(child);
        if (elements.size() == pieceElements) {
            visit(elements);
            elements.clear();
        }
    }
    if (!elements.empty()) visit(elements);
}

void PiecewiseXml::ForEachPiece(std::size_t path,
                                const std::function<void(std::span<const pugi::xml_node>)>& visit) const {
    if (whole_) {
        ForEachChildPiece(Find(path), pieceElements_, visit);
        return;
    }
    const auto held = std::find_if(held_.begin(), held_.end(), [path](const Held& h) { return h.path == path; });
    if (held == held_.end()) return;
    pugi::xml_document piece;
    // Each piece is copied into one buffer, kept from piece to piece, and parsed there in place, as the
    // UTF-8 that the whole text is (its first bytes could look like another encoding's mark).
    std::string buffer;
    std::size_t from = held->begin;
    for (std::size_t k = 0; k <= held->cuts.size(); ++k) {
        const std::size_t to = k < held->cuts.size() ? held->cuts[k] : held->end;
        if (to <= from) continue;
        buffer.assign(text_, from, to - from);
        const pugi::xml_parse_result parsed =
            piece.load_buffer_inplace(buffer.data(), buffer.size(), options_ | pugi::parse_fragment, pugi::encoding_utf8);
        if (!parsed) ThrowPieceFault(parsed);
        ForEachChildPiece(piece, pieceElements_, visit);
        from = to;
    }
}

void PiecewiseXml::ThrowPieceFault(const pugi::xml_parse_result& piece) const {
    // The whole text tells the fault as a plain parse would.
    pugi::xml_document whole;
    const pugi::xml_parse_result result = whole.load_buffer(text_.data(), text_.size(), options_);
    throw PieceFault(result ? piece : result);
}

}  // namespace vorlix::common
