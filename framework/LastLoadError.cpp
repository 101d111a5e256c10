/*
 * Keeps the error text in a function-local static, built on first call.
 */
#include "framework/LastLoadError.h"

namespace qx
{

juce::String& getLastLoadError()
{
    static juce::String lastLoadError;
    return lastLoadError;
}

} // namespace qx
