// The day arithmetic of cyclechart, open to its tests: days lived is the difference of two of these.
#pragma once

// The serial day number of a date as typed, in the Gregorian calendar (1 January 1970 is day 0).
// A year typed as 0 to 99 is 20yy when that is not after `clockYear`, otherwise 19yy; any other
// year is taken as it stands. A month outside 1 to 12 runs on into the years around it (13 is the
// January after, 0 the December before); a day beyond the length of its month is taken unchanged,
// so the 31st of February counts as the 3rd of March of a common year.
float dayNumber(float day, float month, float year, float clockYear);
