// Colours given as Windows BGR values (0x00BBGGRR) and their conversion to QColor.
#pragma once

#include <cstdint>

#include <QColor>

namespace vorlix::platform::chart {

/// Converts a Windows BGR colour value (0x00BBGGRR) into an opaque QColor.
QColor fromBgr(std::uint32_t bgr);

/// Named colours of the original palette, as BGR values.
namespace colors {
inline constexpr std::uint32_t clBlack = 0x000000;
inline constexpr std::uint32_t clMaroon = 0x000080;
inline constexpr std::uint32_t clGreen = 0x008000;
inline constexpr std::uint32_t clOlive = 0x008080;
inline constexpr std::uint32_t clNavy = 0x800000;
inline constexpr std::uint32_t clPurple = 0x800080;
inline constexpr std::uint32_t clTeal = 0x808000;
inline constexpr std::uint32_t clGray = 0x808080;
inline constexpr std::uint32_t clSilver = 0xC0C0C0;
inline constexpr std::uint32_t clRed = 0x0000FF;
inline constexpr std::uint32_t clLime = 0x00FF00;
inline constexpr std::uint32_t clYellow = 0x00FFFF;
inline constexpr std::uint32_t clBlue = 0xFF0000;
inline constexpr std::uint32_t clFuchsia = 0xFF00FF;
inline constexpr std::uint32_t clAqua = 0xFFFF00;
inline constexpr std::uint32_t clWhite = 0xFFFFFF;
}  // namespace colors

}  // namespace vorlix::platform::chart
