/*
 * Keeps one process-wide tick handler: tick calls it when one is set, and setHandler swaps in a
 * new one, returning the previous one.
 */
#include "core/waiting.h"

namespace tarvel {

namespace {

std::function<void()>& handler()
{
    static std::function<void()> h;
    return h;
}

} // namespace

void Waiting::tick()
{
    if (handler())
        handler()();
}

std::function<void()> Waiting::setHandler(std::function<void()> h)
{
    std::swap(handler(), h);
    return h;
}

} // namespace tarvel
