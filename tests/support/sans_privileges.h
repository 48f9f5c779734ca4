#pragma once

#include <grp.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

constexpr uid_t utilisateur_nobody = 65534;

// Runs as 'nobody' until destroyed, so that file and folder modes count as
// they do for a user: root passes them all. Without groups given, root's
// groups stay.
class SansPrivileges
{
public:
    SansPrivileges() : SansPrivileges(::getegid(), groupes_actuels()) {}
    SansPrivileges(gid_t groupe, const std::vector<gid_t>& membre_de)
        : groupes_de_root_(groupes_actuels())
    {
        if (::geteuid() != 0)
            return;
        actif_ = ::setgroups(membre_de.size(), membre_de.data()) == 0 && ::setegid(groupe) == 0
                 && ::seteuid(utilisateur_nobody) == 0;
        restaure_ = true;
    }
    ~SansPrivileges()
    {
        if (!restaure_)
            return;
        // Root first: only root may take its groups back.
        (void)!::seteuid(0);
        (void)!::setegid(0);
        (void)!::setgroups(groupes_de_root_.size(), groupes_de_root_.data());
    }
    SansPrivileges(const SansPrivileges&) = delete;
    SansPrivileges& operator=(const SansPrivileges&) = delete;

    bool actif() const { return actif_; }

private:
    static std::vector<gid_t> groupes_actuels()
    {
        std::vector<gid_t> groupes(std::size_t(::getgroups(0, nullptr)));
        groupes.resize(std::size_t(::getgroups(int(groupes.size()), groupes.data())));
        return groupes;
    }

    std::vector<gid_t> groupes_de_root_;
    bool actif_ = false;
    bool restaure_ = false;
};
