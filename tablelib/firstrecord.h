#pragma once
// What the first records of the suite's tables are made of.

#include <string>
#include <string_view>

#include "platform/dbengine/definitions.h"

namespace talvik {
class TField;
}

namespace talvik::tabsmith {

// The name of the account this process runs as; empty when the system cannot tell.
std::string accountName();

// The local date and time, as the suite stamps its records.
DateTime localNow();

// Sets a text field to text as far as the field can hold it: characters of another code page
// become '?', and what is longer than the field is cut. For values that come from outside (an
// account name), which must not make the first record fail.
void setFittedText(TField& field, const std::string& text);

}  // namespace talvik::tabsmith
