/* Prints the machine name the kernel reports to a 32-bit program: "x86_64"
   where the kernel runs i386 code itself, the emulated "i686" (or "i386")
   under qemu-user. */
#include <stdio.h>
#include <sys/utsname.h>

int main(void) {
  struct utsname u;
  if (uname(&u) != 0) return 1;
  puts(u.machine);
  return 0;
}
