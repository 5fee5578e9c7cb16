/*
 * Sets translated captions on controls found by object name, and names widgets for accessibility.
 * applyCaptions walks the caption table in order and builds each text as translation plus suffix.
 * It hands that text by target kind to helpers that know each control type, and Word rows are only
 * collected. nameForAccessibility reads back what the user sees on a widget through
 * readableCaption, falling back to a buddy label or a tab text.
 */
#include "app/caption_applier.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <set>

#include "app/radio_group.h"
#include "lang/language.h"

namespace cs::app {

namespace {

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

// Gauges and other instruments keep their caption in this property.
constexpr const char* kCaptionProperty = "caption";

// The casts are tried in order, so an action or menu is handled before the button and generic
// widget cases. Any other widget is treated as a possible tab page; its parent is the tab widget's
// internal stack, hence the grandparent lookup. Either way it keeps the caption in its property.
void setCaption(QObject* target, const QString& text) {
    if (auto* a = qobject_cast<QAction*>(target)) {
        a->setText(text);
    } else if (auto* m = qobject_cast<QMenu*>(target)) {
        m->setTitle(text);
    } else if (auto* b = qobject_cast<QAbstractButton*>(target)) {
        b->setText(text);
    } else if (auto* g = qobject_cast<QGroupBox*>(target)) {
        g->setTitle(text);
    } else if (auto* l = qobject_cast<QLabel*>(target)) {
        l->setText(text);
    } else if (auto* p = qobject_cast<QProgressBar*>(target)) {
        p->setProperty(kCaptionProperty, text);
        // The bar shows the caption followed by its current value.
        p->setFormat(text + " %v");
    } else if (auto* w = qobject_cast<QWidget*>(target)) {
        // A sheet of a page control: its caption is the tab text.
        QWidget* stack = w->parentWidget();
        auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
        if (tabs && tabs->indexOf(w) >= 0) tabs->setTabText(tabs->indexOf(w), text);
        w->setProperty(kCaptionProperty, text);
    }
}

void setItem(QObject* target, int index, const QString& text) {
    // Only radio groups take numbered items here; other targets ignore the row.
    if (auto* rg = dynamic_cast<RadioGroup*>(target)) rg->setItemText(index, text);
}

void setColumn(QObject* target, int index, const QString& text) {
    if (auto* t = qobject_cast<QTreeWidget*>(target)) t->headerItem()->setText(index, text);
}

void setGridRow(QObject* target, int row, const QString& text) {
    auto* grid = qobject_cast<QTableWidget*>(target);
    // Rows beyond the grid's current row count are ignored, and a missing cell in column 0 is
    // created first.
    if (!grid || row >= grid->rowCount()) return;
    if (!grid->item(row, 0)) grid->setItem(row, 0, new QTableWidgetItem);
    grid->item(row, 0)->setText(text);
}

void setRootNode(QObject* target, const QString& text) {
    auto* tree = qobject_cast<QTreeWidget*>(target);
    if (!tree) return;
    // An empty tree gets a first top-level item so the caption has a place.
    if (tree->topLevelItemCount() == 0) tree->addTopLevelItem(new QTreeWidgetItem);
    tree->topLevelItem(0)->setText(0, text);
}

QString buddyCaption(const QWidget* w) {
    const QWidget* top = w->window();
    // The search covers the whole window, so a label anywhere in it counts.
    for (const QLabel* l : top->findChildren<QLabel*>())
        if (l->buddy() == w) return withoutAccessKey(l->text());
    return {};
}

QString tabCaption(const QWidget* w) {
    const QWidget* stack = w->parentWidget();
    auto* tabs = stack ? qobject_cast<const QTabWidget*>(stack->parentWidget()) : nullptr;
    if (!tabs || tabs->indexOf(const_cast<QWidget*>(w)) < 0) return {};
    return withoutAccessKey(tabs->tabText(tabs->indexOf(const_cast<QWidget*>(w))));
}

QString readableCaption(const QWidget* w) {
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return withoutAccessKey(b->text());
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return withoutAccessKey(g->title());
    if (auto* l = qobject_cast<const QLabel*>(w)) return withoutAccessKey(l->text());
    if (auto* m = qobject_cast<const QMenu*>(w)) return withoutAccessKey(m->title());
    const QVariant own = w->property(kCaptionProperty);
    if (own.isValid() && !own.toString().isEmpty()) return withoutAccessKey(own.toString());
    QString text = buddyCaption(w);
    if (text.isEmpty()) text = tabCaption(w);
    return text;
}

}  // namespace

// A doubled "&" yields one "&", and a lone "&" at the end is dropped: "Save && E&xit&" gives "Save
// & Exit".
QString withoutAccessKey(const QString& caption) {
    QString out;
    for (int i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&') out += caption[++i];
            continue;
        }
        out += caption[i];
    }
    return out;
}

CaptionWords applyCaptions(QWidget* root, const Language& language) {
    CaptionWords words;
    std::set<QComboBox*> emptied;
    for (const CaptionEntry& e : captionTable()) {
        const QString text = qs(language.text(e.key, e.fallback)) + qs(e.suffix);
        if (e.target == CaptionTarget::Word) {
            // When keys repeat, the last row's text is kept.
            words[std::string(e.control)] = text;
            continue;
        }
        // findChild searches recursively; the root itself matches by name only when no descendant
        // does.
        QObject* target = root->findChild<QObject*>(qs(e.control));
        if (!target && root->objectName() == qs(e.control)) target = root;
        if (!target) continue;
        switch (e.target) {
            case CaptionTarget::Caption:
                setCaption(target, text);
                break;
            case CaptionTarget::Item:
                setItem(target, e.index, text);
                break;
            case CaptionTarget::AddedItem:
                if (auto* cb = qobject_cast<QComboBox*>(target)) {
                    // A combo box is cleared the first time a row reaches it in this call, so
                    // repeated application replaces its items instead of appending. Later rows add
                    // items in table order.
                    if (emptied.insert(cb).second) cb->clear();
                    cb->addItem(text);
                }
                break;
            case CaptionTarget::Column:
                setColumn(target, e.index, text);
                break;
            case CaptionTarget::GridRow:
                setGridRow(target, e.index, text);
                break;
            case CaptionTarget::RootNode:
                setRootNode(target, text);
                break;
            case CaptionTarget::Word:
                break;
        }
    }
    return words;
}

void nameForAccessibility(QWidget* root) {
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        // Unnamed widgets and Qt's internal "qt_" widgets are skipped.
        if (w->objectName().isEmpty() || w->objectName().startsWith("qt_")) continue;
        w->setAccessibleDescription(w->objectName());
        const QString caption = readableCaption(w);
        w->setAccessibleName(caption.isEmpty() ? w->objectName() : caption);
    }
}

}  // namespace cs::app
