// SPDX-License-Identifier: GPL-3.0-or-later
#include "gauge.h"

#include "resize/batch.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

#include <algorithm>

namespace quorvant {
namespace {

class GaugeAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    // Screen readers are told the role is a progress bar.
    explicit GaugeAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::ProgressBar) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Handing out the value interface lets screen readers ask for the current value and the
        // range.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        // Reads what is painted: the caption when there is one, otherwise the percentage.
        if (t == QAccessible::Value)
            return gauge()->caption().isEmpty() ? QString::number(gauge()->percentDone()) + u'%'
                                                : gauge()->caption();
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return gauge()->progress(); }
    // Ignored: screen readers cannot change the gauge.
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return gauge()->maxValue(); }
    QVariant minimumValue() const override { return gauge()->minValue(); }
    QVariant minimumStepSize() const override { return 0; }

private:
    Gauge *gauge() const { return static_cast<Gauge *>(widget()); }
};

QAccessibleInterface *gaugeAccessible(const QString &className, QObject *object)
{
    // The factory answers only for Gauge widgets; nullptr leaves every other class to other
    // factories.
    if (className == QLatin1String(Gauge::staticMetaObject.className()) && object->isWidgetType())
        return new GaugeAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

Gauge::Gauge(QWidget *parent) : QWidget(parent)
{
    // A function-local static is initialised once, so the factory is installed once however many
    // gauges are made.
    static const bool installed = (QAccessible::installFactory(gaugeAccessible), true);
    (void)installed;
    // paintEvent fills every pixel (frame, empty part and filled part), so Qt need not clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int Gauge::percentDone() const
{
    return gaugePercent(progress_, min_, max_);
}

void Gauge::setMaxValue(int value)
{
    // The percentage and progress from before are kept so that changed() can tell what moved.
    const int percent = percentDone();
    const int progress = progress_;
    // max_ never drops below min_: with min 0, setMaxValue(-5) gives max 0, and progress falls to
    // 0.
    max_ = std::max(value, min_);
    progress_ = std::min(progress_, max_);
    changed(percent, progress);
}

void Gauge::setProgress(int value)
{
    const int percent = percentDone();
    const int progress = progress_;
    // Example: with range 0..100, setProgress(150) stores 100.
    progress_ = std::clamp(value, min_, max_);
    changed(percent, progress);
}

void Gauge::setCaption(const QString &caption)
{
    // Setting the same caption again sends no event and does not repaint.
    if (caption == caption_)
        return;
    caption_ = caption;
    if (isVisible()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
    repaint();
}

void Gauge::changed(int percentBefore, int progressBefore)
{
    // A step too small to move the percentage still sends a value event, but it does not repaint.
    if (progress_ != progressBefore && isVisible()) {
        QAccessibleValueChangeEvent event(this, progress_);
        QAccessible::updateAccessibility(&event);
    }
    // Straight onto the screen: update() would fold the steps of files that finish together.
    if (percentDone() != percentBefore)
        repaint();
}

void Gauge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect frame = rect();
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    // A 1-pixel pen drawing a rectangle covers one pixel more than its size, so the rectangle is
    // shrunk by one to keep the frame inside the widget.
    p.drawRect(frame.adjusted(0, 0, -1, -1));

    const QRect inner = frame.adjusted(1, 1, -1, -1);
    const int percent = percentDone();
    // The filled width is cut off by integer division: an inner width of 198 at 50% gives 99
    // pixels, and the empty part starts 99 pixels in.
    const QRect filled(inner.left(), inner.top(), inner.width() * percent / 100, inner.height());
    const QRect empty(filled.right() + 1, inner.top(), inner.width() - filled.width(),
                      inner.height());
    p.fillRect(empty, QColor::fromRgb(kBack));
    p.fillRect(filled, QColor::fromRgb(kFore));

    // The text inverts what lies under it: black on the white part, yellow on the blue part.
    const QString text = caption_.isEmpty() ? QString::number(percent) + u'%' : caption_;
    p.setFont(font());
    // XOR with 0xffffff on the colour bits: white 0xffffff becomes black, and blue 0x0000ff
    // becomes 0xffff00, yellow.
    const auto invert = [](QRgb c) { return QColor::fromRgb(0xffffff ^ (c & 0xffffff)); };
    // The text is drawn twice, each time clipped to one part, so a letter that crosses the
    // boundary changes colour partway through.
    p.setClipRect(empty);
    p.setPen(invert(kBack));
    p.drawText(inner, Qt::AlignCenter, text);
    p.setClipRect(filled);
    p.setPen(invert(kFore));
    p.drawText(inner, Qt::AlignCenter, text);
}

} // namespace quorvant
