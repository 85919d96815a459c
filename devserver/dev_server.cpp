#include "devserver/dev_server.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <regex>

#include "devserver/loopback_server.h"
#include "kit/foundation/bundle.h"

namespace devserver {

struct Routes::Impl {
    Options options;
    LoopbackServer server;
    std::string key;  // the server's request key

    mutable std::mutex mutex;
    std::condition_variable heldCv;
    uint64_t heldGeneration = 0;  // a held answer goes when this changes
    std::map<std::string, std::deque<Fault>> faults;
    std::map<std::string, uint64_t> answered;  // answers written, per path
    std::vector<RecordedRequest> records;

    Request read(const httplib::Request& req) {
        Request r;
        static_cast<RecordedRequest&>(r) = LoopbackServer::read(req, {key});
        r.origin = "http://" + req.get_header_value("Host");
        for (const auto& m : req.matches) r.matches.push_back(m.str());
        return r;
    }

    // A request's fault and what a held answer waits for.
    struct Arrival {
        std::optional<Fault> fault;
        std::string path;
        uint64_t generation = 0;      // heldGeneration when it arrived
        uint64_t answeredBefore = 0;  // answers to its path written before it arrived
    };

    // Records the request and takes the fault scripted for its path, if any.
    Arrival arrive(const RecordedRequest& r) {
        std::lock_guard lock(mutex);
        records.push_back(r);
        Arrival arrival{std::nullopt, r.path, heldGeneration, answered[r.path]};
        auto it = faults.find(r.path);
        if (it == faults.end() || it->second.empty()) return arrival;
        arrival.fault = it->second.front();
        it->second.pop_front();
        return arrival;
    }

    // Counts an answer written (after the bytes have gone out).
    void answeredOne(const std::string& path) {
        {
            std::lock_guard lock(mutex);
            ++answered[path];
        }
        heldCv.notify_all();
    }

    // Applies a fault; true when the answer is made (the route is not to run).
    bool fail(const Arrival& arrival, httplib::Response& res) {
        const std::optional<Fault>& fault = arrival.fault;
        if (!fault) return false;
        switch (fault->kind) {
            case Fault::Kind::status:
                res.status = fault->status;
                res.set_content(kit::Json({{"ret", fault->status}}).dump(), "application/json");
                return true;
            case Fault::Kind::badJson:
                res.status = 200;
                res.set_content("{\"ret\": 0, \"body\": {\"list\": [", "application/json");
                return true;
            case Fault::Kind::held: {
                std::unique_lock lock(mutex);
                heldCv.wait(lock, [&] { return heldGeneration != arrival.generation; });
                return false;
            }
            case Fault::Kind::overtaken: {
                std::unique_lock lock(mutex);
                heldCv.wait(lock, [&] {
                    return heldGeneration != arrival.generation ||
                           answered[arrival.path] > arrival.answeredBefore;
                });
                return false;
            }
        }
        return false;
    }

    void log(const httplib::Request& req, const httplib::Response& res) {
        if (!options.logRequests) return;
        // The parameters of an API request, read again (the log runs after the answer).
        Request r = read(req);
        std::string params;
        if (r.token && r.token->deciphered) {
            for (const auto& [k, v] : r.token->params) params += " " + k + "=" + v;
        } else if (r.token) {
            params = " token not deciphered: " + r.token->problem;
        } else {
            // Plain fields (files aside).
            for (const auto& f : r.fields)
                if (!f.fileName) params += " " + f.name + "=" + f.value;
        }
        const std::string query = r.query.empty() ? "" : "?" + r.query;
        std::printf("devserver: %s %s%s %d%s cookie: %s\n", req.method.c_str(), req.path.c_str(),
                    query.c_str(), res.status, params.c_str(),
                    req.get_header_value("Cookie").c_str());
        std::fflush(stdout);
    }
};

void Routes::api(const std::string& path, ApiHandler handler) {
    Impl* impl = &impl_;
    impl->server.http().Post(
        std::regex_replace(path, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"),
        [impl, handler](const httplib::Request& req, httplib::Response& res) {
            Request r = impl->read(req);
            if (impl->fail(impl->arrive(r), res)) return;
            kit::Json reply;
            if (!r.multipartValid || !r.contentTypeIsMultipart) {
                res.status = 400;
                reply = {{"ret", 400}, {"msg", "not a multipart body: " + r.multipartProblem}};
            } else if (r.token && !r.token->deciphered && r.token->key.empty()) {
                // A key this server never issued (one of another server, kept by the app): the
                // app is told to use this server's key.
                reply = {{"ret", 801}, {"skey", impl->key}};
            } else if (r.token && !r.token->deciphered) {
                res.status = 400;
                reply = {{"ret", 400}, {"msg", "the token does not open: " + r.token->problem}};
            } else {
                reply = handler(r);
            }
            res.set_content(reply.dump(), "application/json; charset=utf-8");
        });
}

void Routes::get(const std::string& pattern, PageHandler handler) {
    Impl* impl = &impl_;
    impl->server.http().Get(pattern,
                            [impl, handler](const httplib::Request& req, httplib::Response& res) {
                                Request r = impl->read(req);
                                if (impl->fail(impl->arrive(r), res)) return;
                                handler(r, res);
                            });
}

const Options& Routes::options() const {
    return impl_.options;
}

kit::Json Routes::success(kit::Json body) {
    return {{"ret", 0}, {"body", std::move(body)}};
}

DevServer::DevServer(Options options) : impl_(std::make_unique<Routes::Impl>()) {
    impl_->options = std::move(options);
    impl_->key = impl_->options.requestKey.empty() ? kit::BuildSettings::value("kDefaultRequestKey")
                                                   : impl_->options.requestKey;
    Routes routes(*impl_);
    for (const Area& area : areas()) area.install(routes);
    Routes::Impl* impl = impl_.get();
    impl_->server.http().set_logger(
        [impl](const httplib::Request& req, const httplib::Response& res) {
            impl->log(req, res);
            impl->answeredOne(req.path);
        });
}

DevServer::~DevServer() {
    stop();
}

bool DevServer::start() {
    return impl_->server.start(impl_->options.port);
}

void DevServer::stop() {
    releaseHeld();
    impl_->server.stop();
}

int DevServer::port() const {
    return impl_->server.port();
}
std::string DevServer::baseUrl() const {
    return impl_->server.baseUrl();
}
std::string DevServer::apiBaseUrl() const {
    return baseUrl() + "api/";
}
std::string DevServer::contentBaseUrl() const {
    return baseUrl() + "cms/";
}
std::string DevServer::siteUrl() const {
    return baseUrl() + "site/";
}

std::optional<Fault> Fault::named(const std::string& name) {
    if (name == "bad-json") return badJson();
    if (name == "overtaken") return overtaken();
    if (name.size() == 3 && name.find_first_not_of("0123456789") == std::string::npos &&
        name[0] >= '1' && name[0] <= '5') {
        return httpStatus(std::stoi(name));
    }
    return std::nullopt;
}

void DevServer::failNext(const std::string& path, Fault fault) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults[path].push_back(fault);
}

void DevServer::releaseHeld() {
    {
        std::lock_guard lock(impl_->mutex);
        ++impl_->heldGeneration;
    }
    impl_->heldCv.notify_all();
}

std::vector<RecordedRequest> DevServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->records;
}

std::vector<RecordedRequest> DevServer::requestsTo(const std::string& path) const {
    std::lock_guard lock(impl_->mutex);
    std::vector<RecordedRequest> out;
    for (const auto& r : impl_->records)
        if (r.path == path) out.push_back(r);
    return out;
}

void DevServer::clearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->records.clear();
}

}  // namespace devserver
