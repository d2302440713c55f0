// The process-wide dither threshold (internal; not installed).
//
// One byte, initially 127, written by SetDitherThreshold and read by the
// threshold method of Dither. Held in an atomic so that concurrent calls
// are well defined; relaxed order is enough, as nothing else is published
// through it.
#pragma once

unsigned char PYXGetDitherThreshold();
