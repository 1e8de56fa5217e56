#pragma once
// An in-memory stand-in for the network between one server game type and its clients' copies: each
// client has a pair of connection ends; what one end posts waits in one queue, in order, until the
// test delivers it to the other end's game type with that end as source.
#include "NETWORK/NetGame/netgConnection.h"
#include "NETWORK/NetGame/netgEvents.h"
#include "NETWORK/NetGame/netgGameType.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

class netgTestLink
{
public:
    class End : public netgConnection
    {
    public:
        End(netgTestLink* link, const kxWString& name) : m_link(link), m_name(name) {}
        const kxWString& GetPlayerName() const override { return m_name; }
        // Noted only: the game type then removes the player itself, as the server game would.
        void Drop(const char* reasonKey) override { dropped = reasonKey ? reasonKey : ""; }
        void PostGameEvent(const netgEvent& event) override
        {
            posted.push_back(event);
            if (held)
                m_held.push_back(event);
            else
                m_link->m_queue.push_back({event, this});
        }
        // Queues what was held back (a slow path catching up) and stops holding.
        void Release()
        {
            held = false;
            for (netgEvent& e : m_held)
                m_link->m_queue.push_back({std::move(e), this});
            m_held.clear();
        }
        netgGameType* receiver = nullptr; // the game type at the other end
        End* peer = nullptr;              // the other end: the source its receiver sees
        bool held = false;                // while set, what this end posts waits for Release
        std::vector<netgEvent> posted;    // everything posted, held or not
        std::string dropped;              // the reason this end was dropped with, empty while it was not

    private:
        netgTestLink* m_link;
        std::vector<netgEvent> m_held;
        kxWString m_name;
    };

    netgTestLink() : server(true) {}

    // A client copy joined to the server under that name: its record on the server, its ends linked.
    netgGameType& AddClient(const char* name)
    {
        std::u16string units(name, name + std::char_traits<char>::length(name));
        const kxWString wide(units.c_str());
        auto client = std::make_unique<Client>();
        client->atServer = std::make_unique<End>(this, wide);
        client->atClient = std::make_unique<End>(this, wide);
        client->gameType = std::make_unique<netgGameType>(false, client->atClient.get());
        client->atServer->receiver = client->gameType.get();
        client->atServer->peer = client->atClient.get();
        client->atClient->receiver = &server;
        client->atClient->peer = client->atServer.get();
        server.AddClient(client->atServer.get());
        clients.push_back(std::move(client));
        return *clients.back()->gameType;
    }

    // Delivers everything queued, in order, including what the deliveries post.
    void Deliver()
    {
        while (!m_queue.empty())
        {
            Pending p = std::move(m_queue.front());
            m_queue.pop_front();
            p.from->receiver->OnEvent(p.event, p.from->peer);
        }
    }
    // Delivers only what was queued so far.
    void DeliverQueued()
    {
        for (size_t n = m_queue.size(); n > 0 && !m_queue.empty(); --n)
        {
            Pending p = std::move(m_queue.front());
            m_queue.pop_front();
            p.from->receiver->OnEvent(p.event, p.from->peer);
        }
    }
    size_t Queued() const { return m_queue.size(); }

    struct Client
    {
        std::unique_ptr<End> atServer; // held by the server's record
        std::unique_ptr<End> atClient; // the client copy's server connection
        std::unique_ptr<netgGameType> gameType;
    };

    netgGameType server;
    std::vector<std::unique_ptr<Client>> clients;

private:
    struct Pending
    {
        netgEvent event;
        End* from;
    };
    std::deque<Pending> m_queue;
};
