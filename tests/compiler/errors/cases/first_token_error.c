// A statement where a declaration belongs, on the first line of code: the
// token before it lies in the program's headers, which the message leaves out.
= 3;

function run() {}
