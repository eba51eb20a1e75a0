// Pictures of the screenshot tour: grabs a window into a PNG, checks that it rendered whole, and lists it.
#include "TourCamera.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/chart/ChartWidget.h"

namespace vorlix::app::test {

namespace {

// Escapes the four characters that would otherwise be read as markup or end an attribute value, so
// names, captions and states show as plain text in index.html. For example, a<b & "c" becomes
// a&lt;b &amp; &quot;c&quot;. Every other character, including a single quote, passes through
// unchanged.
std::string Html(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// The text a widget shows: mnemonic markers removed.
QString Shown(QString text) {
    // A doubled ampersand stands for one literal ampersand, so it is parked as the control
    // character U+0001 before the single mnemonic markers are removed. For example, "Save &&
    // &Quit" becomes "Save \1 &Quit", then "Save \1 Quit", then "Save & Quit". Removing first
    // would lose both ampersands of the pair.
    text.replace("&&", QString(QChar(1)));
    text.remove('&');
    text.replace(QChar(1), "&");
    return text;
}

// The widest line of the text in the font.
int TextWidth(const QFontMetrics& metrics, const QString& text) {
    // Splitting on '\n' measures each line on its own, because a multi-line text is cut only if
    // its widest line is. An empty text yields one empty line, of width 0.
    int widest = 0;
    for (const QString& line : text.split('\n')) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return widest;
}

// The failure text starts with the class name, then the object name, which may be empty. It ends
// with the measured text and both widths.
std::string Describe(const QWidget& widget, const QString& text, int needed, int has) {
    return std::string(widget.metaObject()->className()) + " " + widget.objectName().toStdString() + " '" +
           text.toStdString() + "' needs " + std::to_string(needed) + " px, has " + std::to_string(has);
}

// Room for the text of a button: the style's contents rectangle.
int ButtonTextRoom(QAbstractButton& button) {
    // Filling the style option from the button's own state, text and icon lets the style compute
    // the same contents rectangle it paints into.
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    QStyle* style = button.style();
    // For check boxes and radio buttons, the contents sub-element already leaves out the
    // indicator, so its width is the room for the text.
    if (qobject_cast<QCheckBox*>(&button) != nullptr) {
        const QRect r = style->subElementRect(QStyle::SE_CheckBoxContents, &option, &button);
        return r.width();
    }
    if (qobject_cast<QRadioButton*>(&button) != nullptr) {
        const QRect r = style->subElementRect(QStyle::SE_RadioButtonContents, &option, &button);
        return r.width();
    }
    int room = style->subElementRect(QStyle::SE_PushButtonContents, &option, &button).width();
    // A push button's contents rectangle also holds the icon, so the icon's width and 4 px of
    // spacing are taken off.
    if (!button.icon().isNull()) {
        room -= button.iconSize().width() + 4;
    }
    return room;
}

// Alpha is ignored, and each of red, green and blue must lie within the tolerance. For example,
// with tolerance 24, the pixel (240,10,10) is near pure red (255,0,0), because the differences are
// 15, 10 and 10.
bool Near(QRgb a, const QColor& b, int tolerance) {
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

}  // namespace

TourCamera::TourCamera(std::string root, const QRect& screen) : root_(std::move(root)), screen_(screen) {
    // Making the directory here means Save only has to add the per-mode subfolder. The call does
    // nothing if the folder already exists.
    std::filesystem::create_directories(root_);
}

void TourCamera::Fail(const std::string& text) { failures_.push_back(text); }

QImage TourCamera::Shoot(QWidget& window, const std::string& mode, const std::string& name, const std::string& state,
                         const std::vector<ColourProbe>& probes) {
    // The name "mode/name" prefixes every failure of this picture. A window that is not shown is
    // recorded as a failure, but the grab and the other checks still run.
    const std::string picture = mode + "/" + name;
    if (!window.isVisible()) {
        Fail(picture + ": the window is not shown (" + state + ")");
    }
    // Converting to RGB32 gives Save's scan-line loop 32-bit pixels to read as QRgb, and gives the
    // probe comparison one fixed pixel format.
    const QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    Save(image, mode, name);
    // The image's pixel size is compared with the window's logical size, so any scaling of the
    // grab is reported here.
    if (image.size() != window.size()) {
        Fail(picture + ": picture " + std::to_string(image.width()) + "x" + std::to_string(image.height()) +
             " for a window of " + std::to_string(window.width()) + "x" + std::to_string(window.height()));
    }
    // Only a top-level window is checked against the screen; a child widget's frame geometry is
    // relative to its parent.
    if (window.isWindow()) {
        CheckOnScreen(window, screen_, picture);
    }
    for (const std::string& cut : CutTexts(window)) {
        Fail(picture + ": cut text: " + cut);
    }
    for (const ColourProbe& probe : probes) {
        const std::string failure = CheckProbe(image, window, probe);
        if (!failure.empty()) {
            Fail(picture + ": " + failure);
        }
    }
    // The picture is listed even when checks failed, so the index still shows it. An empty window
    // title makes WriteIndex caption the picture with its name.
    pictures_.push_back({mode, name, window.windowTitle().toStdString(), window.metaObject()->className(), state});
    return image;
}

QImage TourCamera::ShootScreen(const std::string& mode, const std::string& name, const std::string& state) {
    QScreen* screen = QGuiApplication::primaryScreen();
    // Window id 0 with the camera's rectangle grabs whatever lies on that part of the primary
    // screen. Without a primary screen the image is null, and Save then records that it cannot
    // write the file.
    const QImage image = screen == nullptr ? QImage()
                                           : screen->grabWindow(0, screen_.x(), screen_.y(), screen_.width(), screen_.height())
                                                 .toImage()
                                                 .convertToFormat(QImage::Format_RGB32);
    Save(image, mode, name);
    // A screen picture gets a fixed caption and class name; only Save's checks apply to it.
    pictures_.push_back({mode, name, "the screen", "QScreen", state});
    return image;
}

void TourCamera::Save(const QImage& image, const std::string& mode, const std::string& name) {
    const std::string picture = mode + "/" + name;
    // Pictures of any mode may come in any order, so the mode's folder is made on each save.
    std::filesystem::create_directories(root_ + "/" + mode);
    const std::string file = root_ + "/" + picture + ".png";
    if (!image.save(QString::fromStdString(file), "PNG")) {
        Fail(picture + ": cannot write " + file);
    }
    // A null image is not counted as one colour, because its failure already comes from the save.
    // The scan stops at the first row holding a pixel that differs from the top-left one. For
    // example, an all-white grab fails, while one differing pixel anywhere passes.
    bool oneColour = !image.isNull();
    for (int y = 0; oneColour && y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        oneColour = std::all_of(line, line + image.width(), [&](QRgb p) { return p == image.pixel(0, 0); });
    }
    if (oneColour) {
        Fail(picture + ": the picture is one colour");
    }
}

void TourCamera::CheckOnScreen(const QWidget& window, const QRect& screen, const std::string& what) {
    const QRect frame = window.frameGeometry();
    // contains() requires the whole frame, title bar included, to lie inside the screen rectangle;
    // even one pixel outside fails.
    if (!screen.contains(frame)) {
        Fail(what + ": the window at " + std::to_string(frame.x()) + "," + std::to_string(frame.y()) + " size " +
             std::to_string(frame.width()) + "x" + std::to_string(frame.height()) + " leaves the screen");
    }
}

// Only widgets visible relative to the window are measured, so pages of the window that are not
// current are skipped.
std::vector<std::string> TourCamera::CutTexts(QWidget& window) {
    std::vector<std::string> cut;
    for (QLabel* label : window.findChildren<QLabel*>()) {
        // Word-wrapped labels reflow instead of cutting. Rich text is skipped because its plain
        // width says nothing about its rendered width, and AutoText is treated as rich text when
        // Qt::mightBeRichText says so.
        if (!label->isVisibleTo(&window) || label->wordWrap() || label->text().isEmpty() ||
            label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()))) {
            continue;
        }
        const QString text = label->hasSelectedText() ? label->text() : Shown(label->text());
        const int needed = TextWidth(label->fontMetrics(), text);
        // The room is the contents width less the margin on both sides and the indent. A negative
        // indent counts as 0: a contents width of 120, a margin of 2 and an indent of -1 give 116
        // px.
        const int has = label->contentsRect().width() - 2 * label->margin() - std::max(label->indent(), 0);
        if (needed > has) {
            cut.push_back(Describe(*label, text, needed, has));
        }
    }
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&window) || button->text().isEmpty()) {
            continue;
        }
        int needed = TextWidth(button->fontMetrics(), Shown(button->text()));
        int has = 0;
        if (auto* tool = qobject_cast<QToolButton*>(button)) {
            // A tool button in a text style, or one without an icon, shows its text. An icon-only
            // style is skipped even when the icon is null.
            const bool textShown = tool->toolButtonStyle() == Qt::ToolButtonTextOnly ||
                                   tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon ||
                                   tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon || tool->icon().isNull();
            if (!textShown || tool->toolButtonStyle() == Qt::ToolButtonIconOnly) {
                continue;
            }
            // A tool button's room is its width less 4 px, and text beside an icon also loses the
            // icon's width and 2 px.
            has = tool->width() - 4;
            if (tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon && !tool->icon().isNull()) {
                has -= tool->iconSize().width() + 2;
            }
        } else {
            has = ButtonTextRoom(*button);
        }
        if (needed > has) {
            cut.push_back(Describe(*button, Shown(button->text()), needed, has));
        }
    }
    for (QTabBar* bar : window.findChildren<QTabBar*>()) {
        if (!bar->isVisibleTo(&window)) {
            continue;
        }
        // Each tab needs its text's advance plus the style's horizontal tab padding, and this is
        // compared with the tab's actual rectangle.
        const int padding = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
        for (int i = 0; i < bar->count(); ++i) {
            const QString text = Shown(bar->tabText(i));
            const int needed = bar->fontMetrics().horizontalAdvance(text) + padding;
            const int has = bar->tabRect(i).width();
            if (needed > has) {
                cut.push_back(Describe(*bar, text, needed, has));
            }
        }
    }
    for (QHeaderView* header : window.findChildren<QHeaderView*>()) {
        // Only horizontal headers with a model are measured; vertical headers and headers without
        // a model are skipped.
        if (!header->isVisibleTo(&window) || header->model() == nullptr || header->orientation() != Qt::Horizontal) {
            continue;
        }
        for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i) || header->sectionSize(i) == 0) {
                continue;
            }
            const QString text = header->model()->headerData(i, Qt::Horizontal).toString();
            // The section's size hint stands for the width its title needs. Sections with an empty
            // title never fail.
            const int needed = header->sectionSizeHint(i);
            const int has = header->sectionSize(i);
            if (!text.isEmpty() && needed > has) {
                cut.push_back(Describe(*header, text, needed, has));
            }
        }
    }
    return cut;
}

std::string TourCamera::CheckProbe(const QImage& picture, QWidget& window, const ColourProbe& probe) {
    if (probe.chart == nullptr) {
        return probe.what + ": no chart";
    }
    // The probe's pixels are local to the chart, and origin maps them into the window. The
    // window's coordinates are the picture's, because the picture is the window's grab.
    const QPoint origin = probe.chart->mapTo(&window, QPoint(0, 0));
    const QRect plot = probe.chart->model().plotRect();
    int inside = 0;
    int found = 0;
    for (const QPointF& pixel : probe.pixels) {
        const QPoint p = pixel.toPoint();
        // Probe pixels outside the plot rectangle, or outside the chart when insidePlot is false,
        // neither count nor fail.
        if (probe.insidePlot ? !plot.contains(p) : !probe.chart->rect().contains(p)) {
            continue;
        }
        ++inside;
        bool hit = false;
        // Any pixel in the square around the point may match. With radius 2 that is 25 pixels, and
        // the search stops at the first hit.
        for (int dy = -probe.radius; !hit && dy <= probe.radius; ++dy) {
            for (int dx = -probe.radius; !hit && dx <= probe.radius; ++dx) {
                const QPoint q = origin + p + QPoint(dx, dy);
                // Checking rect() first keeps pixel() from reading outside the picture near its
                // edges.
                hit = picture.rect().contains(q) && Near(picture.pixel(q), probe.colour, 24);
            }
        }
        found += hit ? 1 : 0;
    }
    // A probe with no counted pixels fails rather than passing with nothing checked.
    if (inside == 0) {
        return probe.what + ": no data inside the chart";
    }
    // The share is a fraction of the counted pixels. For example, with 40 counted and a share of
    // 0.5, at least 20 must hit.
    if (found < probe.share * inside) {
        return probe.what + ": colour " + probe.colour.name().toStdString() + " at " + std::to_string(found) + " of " +
               std::to_string(inside) + " data pixels";
    }
    return {};
}

void TourCamera::NoteMissing(const std::string& state, const std::string& reason) {
    missing_.emplace_back(state, reason);
}

void TourCamera::WriteIndex() const {
    // If the file cannot be opened, nothing is written and no failure is recorded.
    std::ofstream out(root_ + "/index.html");
    out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Vorlix windows</title>\n"
        << "<style>body{font-family:sans-serif}figure{display:inline-block;margin:8px;vertical-align:top}"
        << "img{max-width:780px;border:1px solid #888}</style></head><body>\n<h1>Vorlix windows</h1>\n";
    std::string mode;
    for (const TourPicture& picture : pictures_) {
        // A heading is written whenever the mode differs from the previous picture's mode.
        // Pictures of one mode therefore share a heading only when shot in a row, and an empty
        // mode gets no heading at all.
        if (picture.mode != mode) {
            mode = picture.mode;
            out << "<h2>" << Html(mode) << "</h2>\n";
        }
        // The image path is relative to index.html and matches the file Save wrote below root.
        out << "<figure><img src=\"" << Html(picture.mode + "/" + picture.name) << ".png\" alt=\"" << Html(picture.name)
            << "\"><figcaption><b>" << Html(picture.caption.empty() ? picture.name : picture.caption) << "</b> ("
            << Html(picture.className) << ")<br>" << Html(picture.state) << "</figcaption></figure>\n";
    }
    if (!missing_.empty()) {
        out << "<h2>Not shown yet</h2>\n<ul>\n";
        for (const auto& [state, reason] : missing_) {
            out << "<li>" << Html(state) << ": " << Html(reason) << "</li>\n";
        }
        out << "</ul>\n";
    }
    out << "</body></html>\n";
}

}  // namespace vorlix::app::test
