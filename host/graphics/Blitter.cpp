#include "Blitter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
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

// sampleAt(i) for i = first, first + 1, ... without a division per step:
// the quotient and remainder of the sample's numerator move on by fixed
// amounts.
class SampleSteps {
public:
    SampleSteps(int64_t first, int64_t targetLength, int64_t sourceStart, int64_t sourceLength)
        : m_denominator(2 * targetLength)
        , m_stepQuotient((2 * sourceLength) / m_denominator)
        , m_stepRemainder((2 * sourceLength) % m_denominator)
    {
        int64_t numerator = (2 * first + 1) * sourceLength;
        m_value = sourceStart + numerator / m_denominator;
        m_remainder = numerator % m_denominator;
    }
    int64_t value() const { return m_value; }
    void next()
    {
        m_value += m_stepQuotient;
        m_remainder += m_stepRemainder;
        if (m_remainder >= m_denominator) {
            m_remainder -= m_denominator;
            ++m_value;
        }
    }

private:
    int64_t m_denominator;
    int64_t m_stepQuotient;
    int64_t m_stepRemainder;
    int64_t m_value = 0;
    int64_t m_remainder = 0;
};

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
    SampleSteps column(xFirst, tw, sourceRect.x0, sw);
    for (int& c : columns) {
        c = static_cast<int>(column.value());
        column.next();
    }
    const int* map = columns.data();
    const size_t count = columns.size();
    const uint32_t* previousSource = nullptr;
    const uint32_t* previousTarget = nullptr;
    SampleSteps row(yFirst, th, sourceRect.y0, sh);
    for (int64_t j = yFirst; j < yLast; ++j, row.next()) {
        const uint32_t* src = source.row(static_cast<int>(row.value()));
        uint32_t* dst = target.row(static_cast<int>(targetRect.y0 + j)) + targetRect.x0 + xFirst;
        // An enlargement repeats source rows: the row just made is copied.
        if (src == previousSource) {
            std::memcpy(dst, previousTarget, count * sizeof(uint32_t));
        } else {
            for (size_t k = 0; k < count; ++k)
                dst[k] = src[map[k]];
        }
        previousSource = src;
        previousTarget = dst;
    }
}

} // namespace hx::gfx
