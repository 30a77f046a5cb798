#include "SearchTickets.h"

#include "DBQueue.h"
#include "SQLiteError.h"

#include <algorithm>

namespace qm {

namespace {

[[noreturn]] void raiseInterrupted()
{
    throw SQLiteError(QStringLiteral("interrupted"));
}

} // namespace

uint64_t SearchTickets::take()
{
    std::lock_guard lock(mutex_);
    return ++newest_;
}

void SearchTickets::enterPage(uint64_t ticket, DBQueue& queue)
{
    std::lock_guard lock(mutex_);
    if (ticket < newest_)
        raiseInterrupted();
    horizon_ = std::max(horizon_, ticket);
    // Under the lock, so the body cannot change between the test and the
    // interrupt: only an older search's statement is ever stopped.
    if (running_ != 0 && running_ < ticket)
        queue.interrupt();
}

bool SearchTickets::superseded(uint64_t ticket) const
{
    std::lock_guard lock(mutex_);
    return ticket != 0 && ticket < horizon_;
}

void SearchTickets::checkpoint(uint64_t ticket) const
{
    if (superseded(ticket))
        raiseInterrupted();
}

SearchTickets::Running::Running(SearchTickets& tickets, uint64_t ticket) : tickets_(tickets)
{
    std::lock_guard lock(tickets_.mutex_);
    tickets_.running_ = ticket;
}

SearchTickets::Running::~Running()
{
    std::lock_guard lock(tickets_.mutex_);
    tickets_.running_ = 0;
}

} // namespace qm
