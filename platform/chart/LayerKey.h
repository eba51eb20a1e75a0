// What a series' cached drawing depends on besides its data: the device, the clip, the axes' mappings, the hints.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSize>

#include <optional>
#include <span>

#include "platform/chart/Axis.h"

namespace vorlix::platform::chart {

/// A drawing kept in a device-sized layer stays valid while the key of the paints stays equal.
struct LayerKey {
    QSize device;
    QRect clip;
    Axis::Mapping horizontal;
    Axis::Mapping vertical;
    int hints = 0;

    bool operator==(const LayerKey&) const = default;

    /// The key of a paint; empty when the painter is transformed, scaled, antialiased or unclipped (such
    /// paints draw directly).
    static std::optional<LayerKey> Of(const QPainter& painter, const Axis& horizontal, const Axis& vertical);
    /// A transparent layer of the device's size (reused when it already has that size).
    void prepare(QImage& layer) const;
    /// Starts painting on a layer as on the device: same clip and hints.
    void begin(QPainter& painter, QImage& layer) const;
    /// Makes a layer equal to the layer from within the clip, where layers hold their drawing (reused when it
    /// already has the device's size).
    void copy(const QImage& from, QImage& onto) const;
    /// Sets the drawn pixels of bottom under the layer: where the layer is transparent, within the clip.
    /// Layers hold opaque or fully transparent pixels only (the key refuses antialiased paints), so this
    /// equals drawing the layer's contents again over bottom's. Only within the area where one is given
    /// (bottom holds nothing outside it).
    void underlay(const QImage& bottom, QImage& onto, const QRect& area = QRect()) const;
    /// Sets the drawn pixels of bottom under each of the layers, reading bottom once (as underlay does), only
    /// within the areas (bottom holds nothing outside them).
    void underlay(const QImage& bottom, std::span<QImage* const> onto, std::span<const QRect> areas) const;
    /// Sets the drawn pixels of bottom under each of the layers as underlay does and leaves bottom
    /// transparent within the clip and the areas.
    void underlayTaking(QImage& bottom, std::span<QImage* const> onto, std::span<const QRect> areas) const;
};

}  // namespace vorlix::platform::chart
