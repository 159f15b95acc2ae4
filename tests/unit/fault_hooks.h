// Faults on demand, for the fault-handling tests only: compiled into the test
// binary, never into the driver.
#pragma once

namespace qlx::test {

int divideByZero();
double divideFloatByZero();
double invalidFloatOperation();
// Writes to a page that may not be written.
void writeToForbiddenPage();
// That page.
void* forbiddenPage();
// Recurses until the stack is used up.
int overflowStack(int depth);

}  // namespace qlx::test
