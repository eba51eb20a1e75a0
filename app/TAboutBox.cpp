// The about box: program name, version, the owner notice with the build year and third-party notices.
#include "app/TAboutBox.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorlix::app {

namespace {

// Plain text makes each label show its text literally, with no rich-text markup, and word wrap
// keeps long notices inside the box.
QLabel* Label(QWidget* owner, const char* name, const QString& text) {
    auto* label = new QLabel(text, owner);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// A sunken horizontal line that separates the notices.
QFrame* Bevel(QWidget* owner) {
    auto* line = new QFrame(owner);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner) {
    setObjectName("AboutBox");
    setWindowTitle("About");
    setModal(true);
    auto* layout = new QVBoxLayout(this);

    QLabel* title = Label(this, "Panel1", "Vorlix");
    QFont titleFont = title->font();
    // The title uses twice the label's point size, in bold.
    titleFont.setPointSize(titleFont.pointSize() * 2);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    // The title colour is fixed by a style sheet rather than by the palette.
    title->setStyleSheet("QLabel { color: #213A8F; }");
    layout->addWidget(title);

    auto* version = new QGridLayout;
    version->addWidget(Label(this, "lbVersion", "Version:"), 0, 0);
    lbVersionValue = Label(this, "lbVersionValue", "");
    version->addWidget(lbVersionValue, 0, 1);
    version->setColumnStretch(1, 1);
    layout->addLayout(version);

    // __DATE__ is the compile date as text; BuildYear keeps its last four characters, which are
    // the year.
    const QString year = QString::fromStdString(BuildYear(__DATE__));
    // The placeholder "DATE" in the notice is replaced with that year.
    lbOwn = Label(this, "lbOwn", QString("Vorlix, auditory electrophysiology. Copyright (C) DATE the Vorlix developers.")
                                     .replace("DATE", year));
    layout->addWidget(lbOwn);
    layout->addWidget(Bevel(this));
    layout->addWidget(Label(this, "lbAsio",
                            "ASIO Interface Technology by Steinberg Media Technologies GmbH\n"
                            "ASIO is a trademark and software of Steinberg Media Technologies GmbH"));
    layout->addWidget(Label(this, "lbVST",
                            "VST PlugIn Interface Technology by Steinberg Media Technologies GmbH\n"
                            "VST is a trademark and software of Steinberg Media Technologies GmbH"));
    layout->addWidget(Label(this, "lbLibSndFile",
                            "The audio engine uses the libsndfile library (https://libsndfile.github.io/libsndfile/), "
                            "published under the GNU Lesser General Public License. See the manual for details."));
    layout->addWidget(Bevel(this));

    // There is only an Ok button; rejected is still connected so that Escape closes the box.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName("OKButton");
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The version shown until a caller sets another one.
    SetVersion(1, 2, 8, 0);
}

void TAboutBox::SetVersion(int major, int minor, int release, int build) {
    lbVersionValue->setText(QString("%1.%2.%3.%4").arg(major).arg(minor).arg(release).arg(build));
}

std::string TAboutBox::BuildYear(const std::string& buildDate) {
    // A text shorter than four characters is returned whole, e.g. "abc" stays "abc"; a longer one
    // keeps its last four.
    return buildDate.size() < 4 ? buildDate : buildDate.substr(buildDate.size() - 4);
}

QString TAboutBox::VersionText() const { return lbVersionValue->text(); }

QString TAboutBox::OwnerText() const { return lbOwn->text(); }

}  // namespace vorlix::app
