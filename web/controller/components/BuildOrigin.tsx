/** "Development server" when the service runs on this machine. */
import { buildOriginLabel } from '../roads/account';
import { useController } from './ControllerProvider';

export function BuildOrigin() {
  return <div className="build-origin">{buildOriginLabel(useController().service.baseUrl)}</div>;
}
