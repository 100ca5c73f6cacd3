#pragma once

#include <QProxyStyle>

// Fusion with the compact metrics of the classic desktop controls the window
// is laid out for: 13-pixel check boxes with a 4-pixel gap, so every caption
// fits its designed width.
class ClassicStyle : public QProxyStyle
{
    Q_OBJECT

public:
    ClassicStyle();
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
};
