// A global declared twice with two types: an error, and the script never runs.
int counter;
double counter;

function run()
{
	counter = 1;
}
