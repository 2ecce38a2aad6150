// The home call of a portable or stroked callsign (KH6/W1AW, W1AW/P,
// VE3/W1AW/P): of the parts between strokes that look like callsigns (three
// or more letters and digits, with at least one of each), the longest, and of
// two as long the first. Without such a part, the longest part. And the
// shape of a plain callsign, which a home call has.
#ifndef JOV_CALLS_BASECALL_H
#define JOV_CALLS_BASECALL_H

#include <string>
#include <string_view>

namespace jovcalls {

// Upper-cased; a text without "/" comes back as it is, upper-cased.
std::string BaseCall(std::string_view text);

// Whether the text is one or two letters, a digit and one to three letters
// (ASCII, either case): K1ABE, w1xy, KA1ABC; not KH6/W1AW, 1K1A or K1ABCD.
bool IsPlainCallsign(std::string_view text);

}  // namespace jovcalls

#endif  // JOV_CALLS_BASECALL_H
