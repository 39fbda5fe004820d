/*
 * Walks the widgets under a window and reports those whose text needs more room than they have, as
 * strings that name the widget and quote the text. CutTexts picks the check by casting each
 * visible widget to one type after another, and the first cast that succeeds decides. Labels, push
 * buttons and combo box entries are measured here from font metrics, a CPngButton answers for
 * itself through CaptionFits, and check boxes and radio buttons are judged by their size hint.
 */
#include "tests/gui/TextFit.h"

#include "gui/widgets/PngButton.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionComboBox>
#include <QTextDocument>

namespace tesselix::test {
namespace {

std::string Describe(const QWidget& widget, const QString& text) {
    return widget.objectName().toStdString() + " (" + widget.metaObject()->className() +
           "): " + text.toStdString();
}

bool LabelCut(const QLabel& label) {
    const QString text = label.text();
    // Font metrics would count the tags of rich text as letters, so such labels are passed over.
    if (text.isEmpty() || label.textFormat() == Qt::RichText || Qt::mightBeRichText(text)) {
        return false;
    }
    const QRect room = label.contentsRect();
    // Wrapped lines break to fit the width, so the height they need at this width decides.
    if (label.wordWrap()) {
        return label.heightForWidth(label.width()) > label.height();
    }
    const QSize extent = label.fontMetrics().size(Qt::TextShowMnemonic, text);
    return extent.width() > room.width() || extent.height() > room.height();
}

// The style is asked for the edit field, because the frame and the arrow take part of the combo's
// width.
bool ComboEntryCut(const QComboBox& combo, int index) {
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.editable = combo.isEditable();
    const QRect field = combo.style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                      QStyle::SC_ComboBoxEditField, &combo);
    return combo.fontMetrics().horizontalAdvance(combo.itemText(index)) > field.width();
}

// A caption that runs into the button's frame reads as cut even when every letter is
// there: it needs a few pixels of room on each side.
constexpr int kCaptionRoom = 6;

bool PushButtonCut(const QPushButton& button) {
    const QString text = button.text();
    if (text.isEmpty()) {
        return false;
    }
    const int width = button.fontMetrics().size(Qt::TextShowMnemonic, text).width();
    // A caption 50 pixels wide needs 50 + 2 * 6 = 62, so at 61 the button counts as cut.
    return width + 2 * kCaptionRoom > button.width() || button.sizeHint().width() > button.width();
}

} // namespace

std::vector<std::string> CutTexts(const QWidget& window) {
    std::vector<std::string> cut;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        // isVisibleTo also holds while the window itself is not shown yet. Children that are
        // windows of their own are left out.
        if (!widget->isVisibleTo(&window) || widget->window() != &window) {
            continue;
        }
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            if (LabelCut(*label)) {
                cut.push_back(Describe(*label, label->text()));
            }
        } else if (const auto* button = qobject_cast<const CPngButton*>(widget)) {
            if (!button->CaptionFits()) {
                cut.push_back(Describe(*button, button->text()));
            }
        } else if (const auto* push = qobject_cast<const QPushButton*>(widget)) {
            if (PushButtonCut(*push)) {
                cut.push_back(Describe(*push, push->text()));
            }
        } else if (qobject_cast<const QCheckBox*>(widget) != nullptr ||
                   qobject_cast<const QRadioButton*>(widget) != nullptr) {
            const auto* box = static_cast<const QAbstractButton*>(widget);
            if (!box->text().isEmpty() && box->sizeHint().width() > box->width()) {
                cut.push_back(Describe(*box, box->text()));
            }
        } else if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
            // All entries are measured, not just the current one, so one combo can add several
            // lines.
            for (int index = 0; index < combo->count(); ++index) {
                if (ComboEntryCut(*combo, index)) {
                    cut.push_back(Describe(*combo, combo->itemText(index)));
                }
            }
        }
    }
    return cut;
}

} // namespace tesselix::test
