// STAND-IN for the grammar's parser until it exists: reads every token of the
// script, so that the preprocessor and the scanner run over the whole text, and
// accepts. It emits no code. Remove this file when the parser is added.
#include "driver.h"
#include "scanner.h"

int runParser() {
  while (nextToken() > 0) {
  }
  return 0;
}
