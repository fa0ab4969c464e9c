#include "bridge/call.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace kavro::bridge {

AnswerHandle::AnswerHandle(AnswerSink sink) : state_(std::make_shared<State>()) {
    state_->sink = std::move(sink);
}

void AnswerHandle::deliver(Answer answer) {
    if (!state_ || state_->answered.exchange(true, std::memory_order_acq_rel)) return;
    // Only the thread that won the exchange gets here, so it may release the
    // sink (and whatever it holds) once the answer is out.
    AnswerSink sink = std::move(state_->sink);
    state_->sink = nullptr;
    if (sink) sink(std::move(answer));
}

void AnswerHandle::resolve(const Json& value) {
    std::string text;
    try {
        text = value.dump();
    } catch (const std::exception& error) {
        // Not serialisable (e.g. a string that is not UTF-8): the failure
        // callback gets the writer's text instead.
        reject(json_error_text(error));
        return;
    }
    deliver({Answer::Kind::json, std::move(text)});
}

void AnswerHandle::resolve_json_text(std::string json) {
    deliver({Answer::Kind::json, std::move(json)});
}

void AnswerHandle::resolve_bytes(std::string bytes) {
    deliver({Answer::Kind::bytes, std::move(bytes)});
}

void AnswerHandle::reject(const std::string& text) {
    // Failure texts may carry bytes from the outside (paths, names); invalid
    // UTF-8 is replaced rather than losing the answer.
    deliver({Answer::Kind::failure, Json(text).dump(-1, ' ', false, Json::error_handler_t::replace)});
}

bool AnswerHandle::answered() const {
    return state_ && state_->answered.load(std::memory_order_acquire);
}

bool AnswerHandle::abandoned() const {
    // A count of one is exact: only the owner of the last handle could
    // make another copy, and that is the caller.
    return state_ && !answered() && state_.use_count() == 1;
}

void reject_with_current_exception(AnswerHandle& answer, const std::string& key) {
    try {
        throw;
    } catch (const std::exception& failure) {
        answer.reject(failure.what());
    } catch (...) {
        answer.reject("Command " + key + " failed");
    }
}

void run_answering(AnswerHandle& answer, const std::string& key, const std::function<void()>& work) {
    try {
        work();
    } catch (...) {
        reject_with_current_exception(answer, key);
    }
    if (answer.abandoned()) answer.reject("Command " + key + " returned no answer");
}

void post_answering(platform::Platform& platform, AnswerHandle answer, std::string key,
                    std::function<void(AnswerHandle&)> work) {
    platform.post_to_worker([answer = std::move(answer), key = std::move(key), work = std::move(work)]() mutable {
        run_answering(answer, key, [&] { work(answer); });
    });
}

void run_on_worker(platform::Platform& platform, Call&& call, std::function<void(Call&)> work) {
    platform.post_to_worker([call = std::move(call), work = std::move(work)]() mutable {
        run_answering(call.answer, call.key, [&] { work(call); });
    });
}

std::optional<std::string_view> find_header(const Headers& headers, std::string_view name) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    for (const auto& [header, value] : headers) {
        if (header.size() == name.size() &&
            std::equal(header.begin(), header.end(), name.begin(),
                       [&](char a, char b) { return lower(a) == lower(b); }))
            return std::string_view(value);
    }
    return std::nullopt;
}

void append_byte_array(std::string& out, std::string_view bytes) {
    out.reserve(out.size() + bytes.size() * 4 + 2);
    out += '[';
    char digits[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ',';
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits,
                                       static_cast<unsigned>(static_cast<unsigned char>(bytes[i])));
        out.append(digits, end);
    }
    out += ']';
}

std::optional<uint32_t> parse_decimal_u32(std::string_view text) {
    uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace kavro::bridge
