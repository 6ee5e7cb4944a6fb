// A header whose last comment is never closed.
var Threshold = 2;
/* the threshold in standard deviations
var Period = 20;
