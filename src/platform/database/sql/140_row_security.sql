-- Who may see and change what, decided by the database and not by the client's own conditions.
--
-- The data server runs every client request in a transaction that names the caller with transaction-local
-- settings (see docs/security.md): hb.app_user_id, hb.app_user_name, hb.login_domain, hb.domain_id and
-- hb.all_domains ('1' for the main login domain). A client connection without them sees no domain-owned row.
-- The client role can neither SET them (the server refuses SET) nor call set_config (revoked).

create function hb_session_all_domains() returns boolean language sql stable as $$
  select coalesce(pg_catalog.current_setting('hb.all_domains', true), '') = '1'
$$;

create function hb_session_domain_id() returns numeric language sql stable as $$
  select nullif(pg_catalog.current_setting('hb.domain_id', true), '')::numeric
$$;

-- The caller's domain and the domains it manages (domain.pool_ids, a comma list of domain numbers).
create function hb_session_domains() returns numeric[] language sql stable as $$
  select pg_catalog.array_append(
           coalesce((select pg_catalog.array_agg(x::numeric)
                       from carrowen.domain d, pg_catalog.regexp_split_to_table(d.pool_ids, '\s*,\s*') x
                      where d.domainid = carrowen.hb_session_domain_id() and x ~ '^[0-9]+$'), '{}'::numeric[]),
           carrowen.hb_session_domain_id())
$$;

create function hb_session_login_domain() returns text language sql stable as $$
  select pg_catalog.upper(nullif(pg_catalog.current_setting('hb.login_domain', true), ''))
$$;

-- Row rules: the main login domain sees everything; any other sees its own domain and the domains it manages,
-- as the client's own domain condition does. Each term is a sub-select, so the settings are read once per statement, not once per row, and a
-- caller of the main domain passes on the first term without looking at the row.
alter table cars enable row level security;
create policy cars_domain on cars
  using ((select hb_session_all_domains()) or domainid = any (coalesce((select hb_session_domains()), '{}')))
  with check ((select hb_session_all_domains()) or domainid = any (coalesce((select hb_session_domains()), '{}')));

alter table users enable row level security;
create policy users_domain on users
  using ((select hb_session_all_domains()) or domainid = any (coalesce((select hb_session_domains()), '{}')))
  with check ((select hb_session_all_domains()) or domainid = any (coalesce((select hb_session_domains()), '{}')));

-- Rows about a vehicle follow the vehicle (the sub-select on cars is itself under the cars rule).
do $$ declare t text; v_rule text; begin
  foreach t in array array['bid', 'tracking_log', 'car_history', 'transactions'] loop
    v_rule := format('(select hb_session_all_domains()) or exists (select 1 from cars c where c.carid = %I.carid)', t);
    execute format('alter table %I enable row level security', t);
    execute format('create policy %I on %I using (%s) with check (%s)', t || '_car', t, v_rule, v_rule);
  end loop;
end $$;

-- Stored settings and application logins belong to their login domain.
alter table app_user_settings enable row level security;
create policy app_user_settings_domain on app_user_settings
  using ((select hb_session_all_domains()) or upper(domain_name) = (select hb_session_login_domain()))
  with check ((select hb_session_all_domains()) or upper(domain_name) = (select hb_session_login_domain()));

alter table app_users enable row level security;
create policy app_users_domain on app_users
  using ((select hb_session_all_domains()) or upper(logindomain) = (select hb_session_login_domain()))
  with check ((select hb_session_all_domains()) or upper(logindomain) = (select hb_session_login_domain()));

-- True when the calling application user holds a role whose name contains "admin" (the client's own rule).
create function carrowen_auth.caller_is_admin() returns boolean
language sql stable security definer set search_path = pg_catalog, public as $$
  select exists (
    select 1 from carrowen.app_access a join carrowen.app_roles r on r.id = a.roleid
     where a.userid = nullif(current_setting('hb.app_user_id', true), '')::bigint
       and upper(r.role) like '%ADMIN%')
$$;

-- Logins, their roles and the security rows are changed by administrators only. The server's own connection
-- (the owner, which runs the password change service) and superusers are not client requests and pass.
create function carrowen_auth.guard_privileges() returns trigger
language plpgsql security definer set search_path = pg_catalog, public as $$
begin
  if session_user = current_user
     or (select r.rolsuper from pg_roles r where r.rolname = session_user)
     or carrowen_auth.caller_is_admin() then
    return case when tg_op = 'DELETE' then old else new end;
  end if;
  raise exception 'Only an administrator may change % (logins, passwords, roles and security settings)', tg_table_name
    using errcode = '42501';
end $$;

do $$ declare t text; begin
  foreach t in array array['app_users', 'app_access', 'app_roles', 'app_subroles', 'app_security', 'apps'] loop
    execute format('create trigger %I before insert or update or delete on %I '
                   'for each row execute function carrowen_auth.guard_privileges()', t || '_guard', t);
  end loop;
end $$;
