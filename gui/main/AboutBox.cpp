/*
 * Builds a modeless dialog of fixed widgets once, then fills in all their language-dependent texts
 * in a separate step that can be repeated whenever the language changes.
 */
#include "gui/main/AboutBox.h"

#include "core/base/Version.h"
#include "core/text/Text.h"
#include "core/text/TextFormat.h"
#include "platform/Shell.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tesselix {
namespace {

constexpr int kDescriptionWidth = 340;

} // namespace

// Keeps only a reference to `shell`, so the shell must outlive the box.
CAboutBox::CAboutBox(QString linkAddress, const CShell& shell)
    : linkAddress_(std::move(linkAddress)), shell_(shell) {
    auto* layout = new QVBoxLayout(this); // owned by the dialog
    description_ = new QLabel(this);
    description_->setWordWrap(true);
    description_->setFixedWidth(kDescriptionWidth);
    version_ = new QLabel(this);
    copyright_ = new QLabel(this);
    link_ = new QLabel(this);
    link_->setTextFormat(Qt::RichText);
    link_->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // QLabel emits linkActivated only while openExternalLinks is off, its default; turning that on
    // would bypass the shell.
    connect(link_, &QLabel::linkActivated, this, [this] { ActivateLink(); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    layout->addWidget(description_);
    layout->addWidget(version_);
    layout->addWidget(copyright_);
    layout->addWidget(link_);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::hide);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
    setMinimumWidth(360);
    // Must come last: it dereferences the labels and ok_ created above.
    ApplyTexts();
}

void CAboutBox::ActivateLink() {
    // Opens the stored, unescaped address; the one carried by the signal is ignored.
    shell_.OpenLink(linkAddress_);
}

void CAboutBox::ApplyTexts() {
    setWindowTitle(QString::fromStdString(Text("LANG_ABOUT_TITLE")));
    // Set before the height is measured, since heightForWidth works from the label's current text.
    description_->setText(QString::fromStdString(Text("GUANYU_JIESHAO")));
    // A window's layout does not ask a wrapped label its height for the width it gets.
    description_->setMinimumHeight(description_->heightForWidth(kDescriptionWidth));
    version_->setText(
        QString::fromStdString(FormatText(Text("ABOUT_VERSION"), {std::string(kTesselixVersion)})));
    copyright_->setText(QString::fromStdString(Text("GUANYU_BANQUAN")));
    // Escaping keeps a quote from ending the href early; `x=1&y=2` becomes `x=1&amp;y=2`, which
    // the label shows as `x=1&y=2` again. One arg() call fills both %1 places.
    const QString escaped = linkAddress_.toHtmlEscaped();
    link_->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(escaped));
    ok_->setText(QString::fromStdString(Text("LANG_ABOUT_OK")));
    // Another language's texts need another height.
    adjustSize();
}

} // namespace tesselix
