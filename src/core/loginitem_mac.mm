#include "core/loginitem.h"

#import <Foundation/Foundation.h>
#import <ServiceManagement/ServiceManagement.h>

// The login-item controller: the system's service-management interface registers the main application
// bundle for the current user, and keeps a registration that is already there as it is.
void LoginItemX::init()
{
    @autoreleasepool {
        if (@available(macOS 13.0, *)) {
            SMAppService *service = [SMAppService mainAppService];
            if (service.status == SMAppServiceStatusEnabled)
                return;
            NSError *error = nil;
            if (![service registerAndReturnError:&error])
                NSLog(@"LoginItemX: login item not registered: %@", error);
        }
    }
}
