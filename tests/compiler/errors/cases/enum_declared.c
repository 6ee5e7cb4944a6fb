// Declares an enum, which the language lacks, before anything else.
enum Side { LONG, SHORT };

function run() {}
