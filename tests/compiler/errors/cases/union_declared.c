// Declares a union, which the language lacks, before anything else.
union Number { int i; float f; };

function run() {}
