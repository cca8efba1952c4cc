#include "Blitter.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace hx::gfx {

namespace {

// The source coordinate sampled by target offset i of a run of targetLength
// pixels mapped onto sourceLength pixels starting at sourceStart.
int64_t sampleAt(int64_t i, int64_t targetLength, int64_t sourceStart, int64_t sourceLength)
{
    return sourceStart + ((2 * i + 1) * sourceLength) / (2 * targetLength);
}

// The target offsets [first, last) whose sample falls inside [0, limit),
// limited to target coordinates inside [0, targetLimit). The mapping is
// monotone, so the valid offsets form one run.
void validRun(int64_t targetStart, int64_t targetLength, int64_t sourceStart, int64_t sourceLength, int64_t limit,
    int64_t targetLimit, int64_t& first, int64_t& last)
{
    first = std::max<int64_t>(0, -targetStart);
    last = std::min<int64_t>(targetLength, targetLimit - targetStart);
    while (first < last && sampleAt(first, targetLength, sourceStart, sourceLength) < 0)
        ++first;
    while (last > first && sampleAt(last - 1, targetLength, sourceStart, sourceLength) >= limit)
        --last;
}

void copySameSize(Surface& target, const PixelRect& targetRect, const Surface& source, const PixelRect& sourceRect)
{
    target.copyFrom(source, sourceRect, targetRect.x0, targetRect.y0);
}

} // namespace

void blit(Surface& target, const PixelRect& targetRect, const Surface& source, const PixelRect& sourceRect)
{
    if (targetRect.empty() || sourceRect.empty())
        return;
    if (targetRect.width() == sourceRect.width() && targetRect.height() == sourceRect.height()) {
        copySameSize(target, targetRect, source, sourceRect);
        return;
    }
    const int64_t tw = targetRect.width(), th = targetRect.height();
    const int64_t sw = sourceRect.width(), sh = sourceRect.height();
    int64_t xFirst = 0, xLast = 0, yFirst = 0, yLast = 0;
    validRun(targetRect.x0, tw, sourceRect.x0, sw, source.width(), target.width(), xFirst, xLast);
    validRun(targetRect.y0, th, sourceRect.y0, sh, source.height(), target.height(), yFirst, yLast);
    if (xFirst >= xLast || yFirst >= yLast)
        return;
    std::vector<int> columns(static_cast<size_t>(xLast - xFirst));
    for (int64_t i = xFirst; i < xLast; ++i)
        columns[static_cast<size_t>(i - xFirst)] = static_cast<int>(sampleAt(i, tw, sourceRect.x0, sw));
    const int* map = columns.data();
    const size_t count = columns.size();
    for (int64_t j = yFirst; j < yLast; ++j) {
        const uint32_t* src = source.row(static_cast<int>(sampleAt(j, th, sourceRect.y0, sh)));
        uint32_t* dst = target.row(static_cast<int>(targetRect.y0 + j)) + targetRect.x0 + xFirst;
        for (size_t k = 0; k < count; ++k)
            dst[k] = src[map[k]];
    }
}

} // namespace hx::gfx
