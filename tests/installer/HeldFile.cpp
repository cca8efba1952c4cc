#include "HeldFile.h"

#include "tests/support/Process.h"

namespace pelvor::test {

namespace {

// The holder answers at once; the limits only keep a broken one from
// hanging the test.
constexpr std::chrono::seconds HolderLimit { 60 };

} // namespace

HeldFile::HeldFile(const std::filesystem::path& prefix, const std::string& hostPath)
{
    hx::test::ProcessOptions options
        = hx::test::onPipes({ hx::test::builtProgram("tests/installer/pelvor_file_holder").string(), hostPath });
    options.env = { "HALVIX_PREFIX=" + prefix.string() };
    m_holder = std::make_unique<hx::test::Process>(options);
    // The holder says "held" once the file is open.
    m_held = m_holder->started() && m_holder->readLine(HolderLimit) == "held";
}

std::string HeldFile::release()
{
    if (!m_holder)
        return {};
    m_holder->closeInput();
    std::string rest = m_holder->readAll(HolderLimit);
    m_holder->wait(HolderLimit);
    m_holder.reset();
    return rest;
}

HeldFile::~HeldFile() = default;

} // namespace pelvor::test
