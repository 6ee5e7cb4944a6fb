/* The probes differ only in their unused locals, so each calls alignedWork with the stack 4 bytes
   further down. */
long stackAtCall();
double alignedWork(long x);
long lastStack;
double probe0(long x)
{
	lastStack = stackAtCall();
	return alignedWork(x);
}
double probe1(long x)
{
	long pad1;
	lastStack = stackAtCall();
	return alignedWork(x);
}
double probe2(long x)
{
	long pad1, pad2;
	lastStack = stackAtCall();
	return alignedWork(x);
}
double probe3(long x)
{
	long pad1, pad2, pad3;
	lastStack = stackAtCall();
	return alignedWork(x);
}
