#pragma once
// What every instrument shares: a caption, a unit, a range and one value. Setting a value that
// is already shown does nothing, so a display timer may write every tick without a repaint.
// Screen readers get the caption as name, the object name as description and the value through
// the value interface.
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "widgets/instrument_scale.h"

namespace cs::widgets {

class Instrument : public QWidget {
    Q_OBJECT
    // The window's language code writes captions through this property.
    Q_PROPERTY(QString caption READ caption WRITE setCaption)

  public:
    explicit Instrument(QWidget* parent = nullptr);

    QString caption() const { return caption_; }
    void setCaption(const QString& caption);
    QString unit() const { return unit_; }
    void setUnit(const QString& unit);
    int decimals() const { return decimals_; }
    void setDecimals(int decimals);

    ScaleRange range() const { return range_; }
    void setRange(double min, double max);
    double minimum() const { return range_.min; }
    double maximum() const { return range_.max; }

    // Coloured parts of the scale, drawn in the order given.
    const std::vector<Band>& bands() const { return bands_; }
    void setBands(std::vector<Band> bands);

    double value() const { return value_; }
    // Returns whether the value changed (and the instrument will repaint).
    bool setValue(double value);

    // "850 mbar": the value as the instrument prints it.
    QString valueText() const;

  protected:
    void changeEvent(QEvent* e) override;
    // Counts changes of everything but the value (range, bands, caption, unit, decimals, font
    // size): a subclass keeps the unchanging part of its picture while this stays the same.
    quint64 faceVersion() const { return faceVersion_; }
    void faceChanged();
    // The unchanging part of the picture, drawn by draw at the widget's size and redrawn only
    // when the size or faceVersion() changed.
    const QPixmap& cachedFace(const std::function<void(QPainter&)>& draw);
    // Extra work of a subclass when its value changed, before the repaint.
    virtual void valueChanged() {}
    // The font for text that is fraction of side tall.
    QFont scaledFont(double side, double fraction, bool bold = false) const;

  private:
    QString caption_;
    QString unit_;
    int decimals_ = 0;
    ScaleRange range_;
    double value_ = 0;
    std::vector<Band> bands_;
    quint64 faceVersion_ = 1;
    quint64 cachedVersion_ = 0;
    QPixmap face_;
};

QColor toQColor(Rgb c);

// The instruments' own colours: a dark face with light marks reads well in a bright workshop
// and in a dim one.
namespace palette {
inline const QColor kFace{30, 34, 40};
inline const QColor kBezel{70, 76, 84};
inline const QColor kMarks{235, 235, 235};
inline const QColor kDimText{175, 182, 190};
inline const QColor kNeedle{255, 106, 20};
inline const QColor kValueBox{12, 14, 17};
}  // namespace palette

}  // namespace cs::widgets
