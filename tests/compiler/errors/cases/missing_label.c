// A goto to a label that the function never defines: reported at the goto.
function run()
{
	int tries = 0;
again:
	tries++;
	if (tries > 3)
		goto done;
	goto again;
}
