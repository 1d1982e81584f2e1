#ifndef KELVO_HNET_FIRST_CHECK_H
#define KELVO_HNET_FIRST_CHECK_H

namespace hnet
{

/** Runs the first check of a constraint being created. An exception from
 *  it (a count that cannot be listed) withdraws the construction, as a
 *  failed check does, before it passes on: nothing may keep calling a
 *  constraint that was never made. */
template <class Check, class Withdraw>
bool first_check(Check check, Withdraw withdraw)
{
	try
	{
		return check();
	}
	catch (...)
	{
		withdraw();
		throw;
	}
}

}

#endif
