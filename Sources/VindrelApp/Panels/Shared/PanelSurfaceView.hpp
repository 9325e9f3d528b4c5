#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>

#include "VindrelApp/Panels/Shared/PanelVisualStyle.hpp"

namespace vindrel {

// How a panel's background is drawn. On Linux the glass look is never used.
enum class PanelSurfaceRenderingMode { visualEffect, liquidGlass, opaque };

// The container into which a panel's owner puts all its content; the same object for the panel's life.
class PanelContentView final : public QWidget {
public:
    explicit PanelContentView(QWidget* parent = nullptr) : QWidget(parent) {}
};

// The rounded background and root container of every floating panel. Translucent (a window-coloured fill
// with a hairline border) where a compositing manager runs; opaque under a high-contrast appearance or
// without compositing, its corners then cut by a window mask. The mode is read again before the panel shows
// and after palette changes; only the background is replaced, never the content view.
class PanelSurfaceView final : public QWidget {
public:
    using RenderingModeProvider = std::function<PanelSurfaceRenderingMode()>;

    explicit PanelSurfaceView(PanelVisualStyle::Surface surface, double cornerRadius = 10,
                              RenderingModeProvider provider = {}, QWidget* parent = nullptr);

    PanelContentView& contentView() const { return *contentView_; }
    PanelVisualStyle::Surface surface() const { return surface_; }
    PanelSurfaceRenderingMode renderingMode() const { return renderingMode_; }
    QWidget* backingView() const { return backingView_; }

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    PanelVisualStyle::MaterialState state() const { return state_; }
    void setState(PanelVisualStyle::MaterialState state) { state_ = state; }

    // The options behind the mode may have changed: rebuilds on the next turn of the event loop, if the
    // surface still exists and the mode differs.
    void renderingModeMayHaveChanged();
    // Rebuilds now when the wanted mode differs from the current one (or always when forced).
    void rebuildSurface(bool force);

    // The wanted mode of this session: opaque for a high-contrast appearance or without a compositing manager.
    static PanelSurfaceRenderingMode currentRenderingMode();
    // "high-contrast-light" or "high-contrast-dark" in VINDREL_APPEARANCE, as the application shell set it.
    static bool wantsIncreasedContrast();
    // Some client owns the compositing manager selection of the X screen; true off X11 (nothing to ask).
    static bool compositingManagerRunning();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A surface moved inside its window (the sidebar's reveal slides it) takes the window's cut with it.
    void moveEvent(QMoveEvent* event) override;

private:
    void layOutChildren();
    void updateWindowMask();

    PanelContentView* contentView_;
    PanelVisualStyle::Surface surface_;
    RenderingModeProvider renderingModeProvider_;
    QWidget* backingView_ = nullptr;
    PanelSurfaceRenderingMode renderingMode_ = PanelSurfaceRenderingMode::visualEffect;
    PanelVisualStyle::MaterialState state_;
    double cornerRadius_;
    // Opaque for want of compositing: the window is cut to the rounded shape.
    bool cutsCorners_ = false;
    // The window the corners were cut on: a surface made before it is placed in its panel is its own window
    // for a while, and a mask left on it would cut the panel once it grows past that first size.
    QPointer<QWidget> maskedWindow_;
};

}  // namespace vindrel
