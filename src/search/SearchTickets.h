#pragma once
// Which search may stop which statement on the search connection. Every
// search takes a ticket when it starts; when it reaches its page query it
// stops the statement of an older search that is running on the connection
// at that moment, and never one of a newer search. A search that reaches
// its page query after a newer search has started gives up by itself (as
// "interrupted") and stops nothing: its answer would be dropped anyway, and
// interrupting then could hit the newer search's own statements.
//
// Bodies of older searches that are still queued when a newer page query
// starts see that they are superseded before each statement, so an
// interrupt that arrives between two statements of one body is never lost.
#include <cstdint>
#include <mutex>

namespace qm {

class DBQueue;

class SearchTickets {
public:
    uint64_t take();

    // Called in the searching thread just before the page query is queued.
    // Raises SQLiteError "interrupted" when a newer search has started;
    // otherwise interrupts the running statement when it belongs to an
    // older search.
    void enterPage(uint64_t ticket, DBQueue& queue);

    // A newer search has reached its page query.
    bool superseded(uint64_t ticket) const;
    // Raises SQLiteError "interrupted" when superseded.
    void checkpoint(uint64_t ticket) const;

    // Marks the body running on the search queue for the time it runs.
    // Ticket 0 stands for work outside any search, which nothing interrupts.
    class Running {
    public:
        Running(SearchTickets& tickets, uint64_t ticket);
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        SearchTickets& tickets_;
    };

private:
    mutable std::mutex mutex_;
    uint64_t newest_ = 0;  // guarded by mutex_: the last ticket taken
    uint64_t horizon_ = 0; // guarded by mutex_: the newest ticket that reached its page query
    uint64_t running_ = 0; // guarded by mutex_: the ticket of the body on the queue, 0 for none
};

} // namespace qm
