/*
 * Implements the state that every gauge widget shares, plus its screen-reader hook. Each setter
 * compares the new value with the stored one and returns early when nothing changed. Setters for
 * face data call faceChanged, which bumps faceVersion_; cachedFace compares that with
 * cachedVersion_ to decide whether to redraw its pixmap, while setValue only schedules a repaint.
 * The first Instrument constructed installs a factory, so screen readers get an
 * InstrumentAccessible that reports the caption, the value text and the range.
 */
#include "widgets/instrument.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace cs::widgets {

namespace {

// Screen readers see an instrument as a read-only value with its range.
class InstrumentAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    // The Indicator role presents the widget as a display rather than a control.
    explicit InstrumentAccessible(Instrument* w) : QAccessibleWidget(w, QAccessible::Indicator) {}

    // The static_cast holds because instrumentFactory creates this wrapper only for Instrument
    // objects.
    Instrument* instrument() const { return static_cast<Instrument*>(widget()); }

    QString text(QAccessible::Text t) const override {
        const Instrument* w = instrument();
        switch (t) {
            case QAccessible::Name:
                // The caption first: a stage that re-captions the meter must be heard at once,
                // even where the window set a name earlier.
                if (!w->caption().isEmpty()) return w->caption();
                // Without a caption the name falls back to the accessible name, then to the object
                // name.
                return w->accessibleName().isEmpty() ? w->objectName() : w->accessibleName();
            case QAccessible::Description:
                if (!w->accessibleDescription().isEmpty()) return w->accessibleDescription();
                return w->objectName();
            case QAccessible::Value:
                return w->valueText();
            default:
                return QAccessibleWidget::text(t);
        }
    }

    // Only the value interface is added here; any other interface request goes to the base widget
    // wrapper.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QVariant currentValue() const override { return instrument()->value(); }
    void setCurrentValue(const QVariant&) override {}  // instruments only show
    QVariant maximumValue() const override { return instrument()->maximum(); }
    QVariant minimumValue() const override { return instrument()->minimum(); }
    // The step is one unit of the last shown decimal: 2 decimals give 0.01.
    QVariant minimumStepSize() const override { return std::pow(10.0, -instrument()->decimals()); }
};

QAccessibleInterface* instrumentFactory(const QString&, QObject* object) {
    // Any other object gets null, so this factory provides wrappers only for instruments.
    if (auto* w = qobject_cast<Instrument*>(object)) return new InstrumentAccessible(w);
    return nullptr;
}

}  // namespace

QColor toQColor(Rgb c) {
    return QColor(c.r, c.g, c.b);
}

Instrument::Instrument(QWidget* parent) : QWidget(parent) {
    // call_once installs the factory a single time per process, however many instruments are built
    // and from whichever thread.
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(instrumentFactory); });
}

void Instrument::setCaption(const QString& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    faceChanged();
    // NameChanged is sent because the caption is what text() reports as the name.
    QAccessibleEvent e(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&e);
}

void Instrument::setUnit(const QString& unit) {
    if (unit == unit_) return;
    unit_ = unit;
    faceChanged();
}

void Instrument::setDecimals(int decimals) {
    if (decimals == decimals_) return;
    decimals_ = decimals;
    faceChanged();
}

void Instrument::setRange(double min, double max) {
    // The range is normalised before comparing, so setRange(5, 1) after setRange(1, 5) changes
    // nothing and keeps the cached face.
    const ScaleRange r = makeRange(min, max);
    if (r == range_) return;
    range_ = r;
    faceChanged();
}

void Instrument::setBands(std::vector<Band> bands) {
    auto same = [](const Band& a, const Band& b) {
        return a.from == b.from && a.to == b.to && a.colour == b.colour;
    };
    // The four-iterator std::equal also compares lengths, so adding or removing a band counts as a
    // change.
    if (std::equal(bands.begin(), bands.end(), bands_.begin(), bands_.end(), same)) return;
    bands_ = std::move(bands);
    faceChanged();
}

bool Instrument::setValue(double value) {
    // NaN never equals NaN, so without the second test a timer writing NaN would repaint on every
    // tick.
    if (value == value_ || (std::isnan(value) && std::isnan(value_))) return false;
    value_ = value;
    // The subclass hook runs before the accessibility event and the repaint request.
    valueChanged();
    QAccessibleValueChangeEvent e(this, value);
    QAccessible::updateAccessibility(&e);
    update();
    return true;
}

void Instrument::changeEvent(QEvent* e) {
    // A font or palette change alters the text or colours baked into the face, so the cached
    // picture must be redrawn.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::PaletteChange) faceChanged();
    QWidget::changeEvent(e);
}

void Instrument::faceChanged() {
    // faceVersion_ starts at 1 and cachedVersion_ at 0, so the first paint always draws the face.
    ++faceVersion_;
    update();
}

const QPixmap& Instrument::cachedFace(const std::function<void(QPainter&)>& draw) {
    const qreal dpr = devicePixelRatioF();
    // The pixmap is sized in device pixels: a 200 by 200 widget at ratio 2 gets a 400 by 400
    // pixmap, still painted as 200 by 200 logical units.
    const QSize pixels = size() * dpr;
    if (cachedVersion_ != faceVersion_ || face_.size() != pixels) {
        face_ = QPixmap(pixels);
        face_.setDevicePixelRatio(dpr);
        // A transparent fill lets the widget background show outside the drawn face, such as the
        // corners around a round dial.
        face_.fill(Qt::transparent);
        QPainter p(&face_);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
        cachedVersion_ = faceVersion_;
    }
    return face_;
}

QString Instrument::valueText() const {
    QString text = QString::fromStdString(widgets::valueText(value_, decimals_));
    // For example, 850 with unit "mbar" gives "850 mbar"; with no unit only the number is
    // returned.
    return unit_.isEmpty() ? text : text + ' ' + unit_;
}

QFont Instrument::scaledFont(double side, double fraction, bool bold) const {
    QFont f = font();
    // The pixel size is truncated to an integer, and fontPixels keeps it at 9 or more by default.
    f.setPixelSize(static_cast<int>(fontPixels(side, fraction)));
    f.setBold(bold);
    return f;
}

}  // namespace cs::widgets
